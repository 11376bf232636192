#include "counter_random.h"

#include "tarvik-unix.h"

namespace tarvik {
namespace {

constexpr uint64_t random_seed = 0x9E3779B97F4A7C15ull;

// The finaliser of splitmix64: every input bit reaches every output bit, so neighbouring keys
// give unrelated numbers.
uint64_t mix(uint64_t x)
{
    x ^= x >> 30;
    x *= 0xBF58476D1CE4E5B9ull;
    x ^= x >> 27;
    x *= 0x94D049BB133111EBull;
    x ^= x >> 31;
    return x;
}

uint64_t key_of_block(int runfile, long block)
{
    return mix(mix(random_seed ^ static_cast<uint64_t>(static_cast<uint32_t>(runfile))) ^
               static_cast<uint64_t>(block));
}

uint64_t block_key = key_of_block(0, 0);
uint64_t event_key = mix(block_key);
uint64_t draws;
// Most programs draw nothing: an event's key is made at its first draw, not as it is unpacked.
long event_offset;
bool key_stale = false;

uint32_t next_draw()
{
    if (key_stale) {
        event_key = mix(block_key ^ mix(static_cast<uint64_t>(event_offset) + 1));
        key_stale = false;
    }
    return static_cast<uint32_t>(mix(event_key + random_seed * ++draws) >> 32);
}

} // namespace

void random_at_block(int runfile, long block)
{
    block_key = key_of_block(runfile, block);
    event_key = mix(block_key);
    key_stale = false;
    draws = 0;
}

void random_at_event(long offset)
{
    event_offset = offset;
    key_stale = true;
    draws = 0;
}

void reset_random()
{
    random_at_block(0, 0);
}

uint32_t random_draw(int runfile, long block, long offset, uint64_t n)
{
    uint64_t key = mix(key_of_block(runfile, block) ^ mix(static_cast<uint64_t>(offset) + 1));
    return static_cast<uint32_t>(mix(key + random_seed * n) >> 32);
}

} // namespace tarvik

extern "C" {

float TVK_random(void)
{
    return static_cast<float>(tarvik::next_draw() >> 8) * (1.0f / 16777216.0f);
}

int TVK_irandom(void)
{
    return static_cast<int>(tarvik::next_draw() >> 1);
}

}
