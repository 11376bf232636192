// The diagnostic catalogue: every code with its severity and text, in one list. The list
// order gives each code its number, so a new code goes at the end and no code is ever removed.
// Codes that no check raises (P2, F6, C27, C76) keep their place
// and text. F21, D20, C105, C106 and R4 guard tables whose limits had no code of their own; D21
// guards the maps and arrays whose space, counted from index 0, would not hold their indices,
// and D22 those whose space does not fit the setup files' and the runtime's int. D23, the first
// code added after the list was complete, guards the gates of one elliptical set. D24 to D26
// refuse GROUPFILTER records the generated code could not step through or key within, and D27
// the targets of EXTRACT, LOOPEXTRACT and ORDER that are not WORD sortwords; D28 a CREATELIST
// from a list whose elements a list without a group cannot hold; D29 a LOOPEXTRACT body deeper
// than the levels that $-names are bound at. D30 to D35 guard the labels of one code unit, the
// expression arguments and disc spectra of USER and EXEC, TIMESTAMPOF's operand, SELECT's cases
// and sym4d's INIT arguments. D40 refuses an array list with a gain word in it where GAIN reads
// an element per index or group; D41 a PEAKS group number that has no place in the peak table;
// D42 a disc spectrum as an autogain family, whose members the autogain search reads in memory;
// D39 a TIMESTAMPOF of a group that may be numbered above 255, whose timestamps have no index of
// their own (the index keeps the group number in its low byte); D43 a trigger number given twice,
// whose table the generated C would define twice.
//
// X(code, severity, text) is expanded once for the Diag enumeration and once for the table.
#ifndef TARVIK_CATALOGUE_H
#define TARVIK_CATALOGUE_H

#define TARVIK_CATALOGUE(X) \
    X(P1, ERROR, "P1 : maximum name length exceeded") \
    X(P2, ERROR, "P2 : only one level of INCLUDE allowed") \
    X(P3, ERROR, "P3 : cannot open INCLUDE file") \
    X(P4, ERROR, "P4 : program variable/spectrum/array name already defined") \
    X(P5, ERROR, "P5 : maximum number of program variable names exceeded") \
    X(P6, ERROR, "P6 : program limit: number of elements exceeded") \
    X(F1, ERROR, "F1 : group numbers must be in range 0-255 OR 256-1023") \
    X(F2, ERROR, "F2 : single parameter name already defined") \
    X(F5, ERROR, "F5 : address already defined") \
    X(F6, ERROR, "F6 : ") \
    X(F7, ERROR, "F7 : group parameter name already defined") \
    X(F8, WARNING, "F8 : invalid bit precision (must be <0 and >=16)...setting to 16") \
    X(F9, WARNING, "F9 : data item crosses 16-bit boundary") \
    X(F10, ERROR, "F10: item name repeated within item list") \
    X(F11, ERROR, "F11: maximum number of item names exceeded") \
    X(F12, ERROR, "F12: too many items per group") \
    X(F14, ERROR, "F14: attempt to redefine group number") \
    X(F15, ERROR, "F15: group numbers out of sequence") \
    X(F16, ERROR, "F16: group number(s) out of allowed range") \
    X(F17, ERROR, "F17: too many items in list") \
    X(F18, ERROR, "F18: maximum number of single parameters exceeded") \
    X(F19, ERROR, "F19: maximum number of group names exceeded") \
    X(F20, ERROR, "F20: address out of range") \
    X(F21, ERROR, "F21: maximum number of groups per item name exceeded") \
    X(T1, ERROR, "T1 : trigger number out of range") \
    X(T2, ERROR, "T2 : expecting single parameter name") \
    X(D1, ERROR, "D1 : sortword name already defined") \
    X(D2, ERROR, "D2 : maximum number of sortwords exceeded") \
    X(D3, ERROR, "D3 : gatemap 1D: gate values wrong way round (need lowest first)") \
    X(D4, ERROR, "D4 : gatemap/array/gain name already defined") \
    X(D5, ERROR, "D5 : maximum number of gate names exceeded") \
    X(D6, ERROR, "D6 : maximum number of gain names exceeded") \
    X(D7, ERROR, "D7 : 1D gate: limits specified outside map range") \
    X(D8, ERROR, "D8 : sortword address out of range") \
    X(D9, ERROR, "D9 : sortword address already allocated") \
    X(D10, WARNING, "D10: VALUEARRAY: too few data items supplied") \
    X(D11, WARNING, "D11: VALUEARRAY: too many data items supplied") \
    X(D12, ERROR, "D12: maximum number of arrays already defined") \
    X(D13, ERROR, "D13: group number out of range") \
    X(D14, ERROR, "D14: gate array element already defined for this group number") \
    X(D15, ERROR, "D15: 2D gate: x-limits specified outside map range") \
    X(D16, ERROR, "D16: 2D gate: y-limits specified outside map range") \
    X(D17, ERROR, "D17: ARRAYLIST: list member not a known gain or value array") \
    X(D18, ERROR, "D18: ARRAYLIST: list members must all be of the same type") \
    X(D19, ERROR, "D19: ARRAYLIST: number of list members exceeded") \
    X(D20, ERROR, "D20: VALUEARRAY: too many values (more than 16777216)") \
    X(D21, ERROR, "D21: gatemap/array: index range below 0 or wrong way round") \
    X(D22, ERROR, "D22: gatemap/array: space exceeds 2147483647 bytes") \
    X(S1, ERROR, "S1 : spectrum already defined") \
    X(S2, ERROR, "S2 : indexed spectrum numbers out of sequence") \
    X(S3, ERROR, "S3 : spectrum range name too long") \
    X(S4, ERROR, "S4 : x-channel out of range") \
    X(S5, ERROR, "S5 : y-channel out of range") \
    X(S6, ERROR, "S6 : z-channel out of range") \
    X(S7, ERROR, "S7 : y-channel zero in 3D spectrum") \
    X(S8, WARNING, "S8 : invalid precision (must be 8, 16 or 32)") \
    X(S9, ERROR, "S9 : maximum number of spectra exceeded") \
    X(S10, ERROR, "S10: indexed spectrum number(s) out of allowed range") \
    X(S11, ERROR, "S11: maximum number of disc based spectra exceeded") \
    X(A1, ERROR, "A1 : autogain spectra must be 1D") \
    X(A2, ERROR, "A2 : sample size out of range (1:100000)") \
    X(A3, ERROR, "A3 : spectrum used in *AUTOGAIN but not defined in *SPECTRA") \
    X(A4, ERROR, "A4 : illegal v/c value (must be in range 0.0 to 1.0)") \
    X(A5, ERROR, "A5 : spectrum not defined for indexed use") \
    X(A6, ERROR, "A6 : GAINARRAY declaration needed in *DATA section") \
    X(A7, ERROR, "A7 : expecting gainarray, not gainword") \
    X(A8, ERROR, "A8 : autogain channel value beyond spectrum limits") \
    X(A9, ERROR, "A9 : autogain spectra must be 1D") \
    X(A10, ERROR, "A10: autogain peak area set too small") \
    X(A11, ERROR, "A11: peaks already defined for gain array") \
    X(A12, ERROR, "A12: peak already defined for this group number and gain array") \
    X(A13, ERROR, "A13: autogain spectra must be 32-bit precision") \
    X(A14, WARNING, "A14: autogain sample size redefined") \
    X(A15, ERROR, "A15: group number used in *AUTOGAIN but not defined in *FORMATS") \
    X(A16, WARNING, "A16: array range out of allowed group number range") \
    X(A17, ERROR, "A17: illegal array range: start value should be < end value") \
    X(A18, ERROR, "A18: range mismatch between source and destination gainarrays") \
    X(A19, ERROR, "A19: valuearray not defined") \
    X(A20, ERROR, "A20: expecting 1D valuearray") \
    X(A21, ERROR, "A21: valuearray range < source gainarray range") \
    X(A22, ERROR, "A22: valuearray start index > gainarray start index") \
    X(A23, WARNING, "A23: expecting floating point valuearray") \
    X(A24, ERROR, "A24: missing INDEXED argument for index-type spectrum") \
    X(C1, WARNING, "C1 : statement unreachable") \
    X(C2, ERROR, "C2 : valuearray not defined") \
    X(C3, ERROR, "C3 : JOIN: invalid operand type (should be WORD type)") \
    X(C4, ERROR, "C4 : spectrum used but not defined in *SPECTRA") \
    X(C5, ERROR, "C5 : too few arguments supplied") \
    X(C6, ERROR, "C6 : too many arguments supplied") \
    X(C7, ERROR, "C7 : spectrum not defined for indexed use") \
    X(C8, ERROR, "C8 : INCBITS: offset out of channel range") \
    X(C9, ERROR, "C9 : attempt to create existing list") \
    X(C10, ERROR, "C10: parameter list undefined") \
    X(C11, ERROR, "C11: LOOPIF: no parameter list specified to loop over") \
    X(C12, ERROR, "C12: LOOPIF: NEWLISTX specified when no parameter-list-x") \
    X(C13, ERROR, "C13: LOOPIF: NEWLISTY specified when no parameter-list-y") \
    X(C14, ERROR, "C14: [LOOP]IF...GATEDBY: invalid gatemap type") \
    X(C15, ERROR, "C15: [LOOP]IF...GATEDBY: gatemap undefined") \
    X(C16, ERROR, "C16: GOTO: cannot jump backwards") \
    X(C17, ERROR, "C17: LABEL: attempt to redefine label name") \
    X(C18, ERROR, "C18: DOLOOP: maximum nest level exceeded") \
    X(C19, ERROR, "C19: DOLOOP: cannot have step size of zero") \
    X(C20, ERROR, "C20: DOLOOP: loop will not terminate") \
    X(C21, ERROR, "C21: group name does not correspond to this group number") \
    X(C22, WARNING, "C22: expecting sortword, not parameter list name") \
    X(C23, ERROR, "C23: invalid group name") \
    X(C24, ERROR, "C24: group number not defined") \
    X(C25, ERROR, "C25: invalid item") \
    X(C26, ERROR, "C26: missing group number") \
    X(C27, ERROR, "C27: PASSES|FAILS: lower gate limit >= upper limit") \
    X(C28, ERROR, "C28: routine undefined") \
    X(C29, ERROR, "C29: attempt to redefine routine") \
    X(C30, ERROR, "C30: recursive CALLs not permitted") \
    X(C31, ERROR, "C31: maximum nesting level of CALL exceeded") \
    X(C32, ERROR, "C32: maximum number of routines exceeded") \
    X(C33, ERROR, "C33: inconsistent number of arguments specified") \
    X(C34, ERROR, "C34: GOTO/LABEL: cannot jump into set of conditional statements") \
    X(C35, ERROR, "C35: LABEL not defined for GOTO statement(s)") \
    X(C36, WARNING, "C36: sortword used but never defined (never set anywhere)") \
    X(C37, ERROR, "C37: ROUTINE: dummy argument name repeated within list") \
    X(C38, ERROR, "C38: ROUTINE: dummy argument name conflicts with sortword") \
    X(C39, ERROR, "C39: ROUTINE undefined for dummy argument") \
    X(C40, ERROR, "C40: ROUTINE/USER/EXEC: maximum number of arguments exceeded") \
    X(C41, ERROR, "C41: ROUTINE: more arguments specified than in CALL statement") \
    X(C42, ERROR, "C42: CALL: inconsistent argument types for different CALLs") \
    X(C43, ERROR, "C43: ROUTINE: must be CALLed before it is defined as a routine") \
    X(C44, ERROR, "C44: invalid group/item name") \
    X(C45, ERROR, "C45: maximum number of dollar words exceeded") \
    X(C46, ERROR, "C46: CREATELIST: expecting group name or list of words") \
    X(C47, ERROR, "C47: [LOOP]EXTRACT: word repeated within list") \
    X(C48, ERROR, "C48: cannot extract word-param-list into $-words") \
    X(C49, ERROR, "C49: ROUTINE: dummy argument name conflicts with parameter") \
    X(C50, ERROR, "C50: dollar-name undefined") \
    X(C51, ERROR, "C51: INVALIDATE: no group associated with dollar-name") \
    X(C52, ERROR, "C52: group parameter list requires an associated item") \
    X(C53, ERROR, "C53: parameter list does not have an associated group") \
    X(C54, ERROR, "C54: parameter list not allowed within expression") \
    X(C55, ERROR, "C55: GAINWORD not defined in *DATA section") \
    X(C56, ERROR, "C56: expecting GAINWORD object, not GAINARRAY") \
    X(C57, ERROR, "C57: GAINARRAY not defined in *DATA section") \
    X(C58, ERROR, "C58: expecting GAINARRAY object, not GAINWORD") \
    X(C59, ERROR, "C59: list name already used as sortword name") \
    X(C60, ERROR, "C60: list name already used as dummy argument name") \
    X(C61, ERROR, "C61: list name already used as single parameter name") \
    X(C62, ERROR, "C62: sortword name already used as parameter list name") \
    X(C63, ERROR, "C63: dummy argument name already used as parameter list name") \
    X(C64, ERROR, "C64: unknown parameter list name associated with dollar-name") \
    X(C65, ERROR, "C65: attempt to redefine dollar-name") \
    X(C66, ERROR, "C66: cannot redefine $-name to different group type than before") \
    X(C67, ERROR, "C67: cannot assign $-name to member of word parameter list") \
    X(C68, ERROR, "C68: maximum number of words exceeded") \
    X(C69, ERROR, "C69: maximum nesting level of IF/LOOPIF command exceeded") \
    X(C70, ERROR, "C70: undefined parameter/sortword") \
    X(C71, ERROR, "C71: OUTPUT: stream number out of range") \
    X(C72, ERROR, "C72: list name expected") \
    X(C73, WARNING, "C73: spectrum used in *AUTOGAIN section") \
    X(C74, ERROR, "C74: too many items in list") \
    X(C75, ERROR, "C75: invalid group specifier") \
    X(C76, ERROR, "C76: cannot use GAIN...INDEXED with parameter list") \
    X(C77, WARNING, "C77: sortword not defined before use") \
    X(C78, ERROR, "C78: missing INDEXED argument for index-type spectrum") \
    X(C79, WARNING, "C79: same list looped over more than once within LOOPIF") \
    X(C80, ERROR, "C80: JOIN: invalid item size (must be 16 bits)") \
    X(C81, ERROR, "C81: integer argument out of range for valuearray") \
    X(C82, ERROR, "C82: wrong number of arguments to valuearray (check dimension)") \
    X(C83, ERROR, "C83: ARRAY not defined in *DATA section") \
    X(C84, ERROR, "C84: wrong ARRAY type: should contain gainarrays") \
    X(C85, WARNING, "C85: LOOPIF...[IN]VALID: item ignored in valid test") \
    X(C86, ERROR, "C86: [LOOP]IF...GATEDBY: used MASKEDBY with mask type gatemap") \
    X(C87, ERROR, "C87: [LOOP]IF...MASKEDBY: requires mask type gatemap") \
    X(C88, ERROR, "C88: [LOOP]IF...GATEDBY: 2D gatemap required") \
    X(C89, ERROR, "C89: [LOOP]IF...GATEDBY: 1D gatemap required") \
    X(C90, ERROR, "C90: wrong ARRAY type: should contain maskmaps") \
    X(C91, ERROR, "C91: wrong ARRAY type: should contain 1D gatemaps") \
    X(C92, ERROR, "C92: wrong ARRAY type: should contain 2D gatemaps") \
    X(C93, ERROR, "C93: wrong ARRAY type: should contain gatemaps") \
    X(C94, ERROR, "C94: nested DOLOOP: need to specify unique loop variable name") \
    X(C95, ERROR, "C95: sortword name already used as *DATA gate/gain/array name") \
    X(C96, ERROR, "C96: sortword name already used as group name") \
    X(C97, ERROR, "C97: OUTPUT: use GROUP construct for writing sortwords") \
    X(C98, ERROR, "C98: CREATELIST: group number(s) do not match group definition") \
    X(C99, ERROR, "C99: GATEARRAY not defined in *DATA section") \
    X(C100, ERROR, "C100: wrong data type, expecting gatearray object") \
    X(C101, WARNING, "C101: DOLOOP: sortword loop argument(s), infinite loop possible") \
    X(C102, ERROR, "C102: GAIN: <parameter-list>.<item> argument type required") \
    X(C103, ERROR, "C103: invalid group/indexed spectrum name") \
    X(C104, WARNING, "C104: sortword name already used as spectrum name") \
    X(C105, ERROR, "C105: maximum number of parameter lists exceeded") \
    X(C106, ERROR, "C106: maximum number of lists per dollar-name exceeded") \
    X(C107, ERROR, "C107: SET: a disc spectrum can only be incremented or decremented") \
    X(R1, ERROR, "R1 : too many characters for runfile entry") \
    X(R2, WARNING, "R2 : magnetic tape file name too long (> 17 characters)") \
    X(R3, WARNING, "R3 : multi-file list split over more than one runfile entry") \
    X(R4, ERROR, "R4 : maximum number of runfile entries exceeded") \
    X(D23, ERROR, "D23: ELLIPSE: maximum number of gates in one set exceeded") \
    X(D24, ERROR, "D24: GROUPFILTER: VARLEN must be given, from 1 to 16383 words") \
    X(D25, ERROR, "D25: GROUPFILTER: ITEM must lie within the VARLEN record") \
    X(D26, ERROR, "D26: GROUPFILTER: FIXEDLEN must be 0 to 16383 words") \
    X(D27, ERROR, "D27: [LOOP]EXTRACT/ORDER: target must be a WORD sortword") \
    X(D28, ERROR, "D28: CREATELIST: a list of items or groups is copied with COPYLIST") \
    X(D29, ERROR, "D29: LOOPEXTRACT: maximum nesting level of command blocks exceeded") \
    X(D30, ERROR, "D30: maximum number of labels in one routine or main part exceeded") \
    X(D31, ERROR, "D31: USER/EXEC: at most 8 arguments of the form name[expression]") \
    X(D32, ERROR, "D32: USER/EXEC: a disc spectrum cannot be passed to a routine") \
    X(D33, ERROR, "D33: TIMESTAMPOF: operand must be an item of one group") \
    X(D34, ERROR, "D34: SELECT: case value repeated") \
    X(D35, ERROR, "D35: EXEC sym4d: at least five INIT arguments required") \
    X(D36, ERROR, "D36: DOLOOP: loop variable must be a sortword, not a parameter") \
    X(D37, ERROR, "D37: USER/EXEC: routine name already used by the program or by C") \
    X(D38, ERROR, "D38: SELECT: two-dimensional case value out of range -32767 to 32767") \
    X(D40, ERROR, "D40: GAIN: array list members must be gain arrays") \
    X(D41, ERROR, "D41: PEAKS: group number out of range (0:1023)") \
    X(D42, ERROR, "D42: autogain spectra cannot be disc spectra") \
    X(D43, ERROR, "D43: trigger number already defined") \
    X(D39, ERROR, "D39: TIMESTAMPOF: group numbers above 255 have no timestamps")

#endif
