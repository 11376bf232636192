// The C text that finds which gate of a set a point falls in.
#include "actions/gate_search.h"

#include "actions/emit.h"

// A point is inside an ellipse when (dx/rx)^2 + (dy/ry)^2 < 1.
void write_ellipse_search(const std::string &x, const std::string &y, const gatestruct &set)
{
    const char *g = set.name.c_str(), *xs = x.c_str(), *ys = y.c_str();
    code_line("GATE->data=0;");
    code_open("for(i=0;i<%d;i++) {", static_cast<int>(set.space));
    code_line("int xdiff,ydiff;");
    code_line("float xpart,ypart,rsquared;");
    code_line("xdiff=(%s-%s_info[i].xc)*(%s-%s_info[i].xc);", xs, g, xs, g);
    code_line("rsquared=(float)(%s_info[i].rx*%s_info[i].rx);", g, g);
    code_line("xpart=((float)xdiff)/rsquared;");
    code_line("ydiff=(%s-%s_info[i].yc)*(%s-%s_info[i].yc);", ys, g, ys, g);
    code_line("rsquared=(float)(%s_info[i].ry*%s_info[i].ry);", g, g);
    code_line("ypart=((float)ydiff)/rsquared;");
    code_line("if((float)(xpart+ypart) < (float)1.0) {");
    code_line("  GATE->data=i; break; }");
    code_close();
}
