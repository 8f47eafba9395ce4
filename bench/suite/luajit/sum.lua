-- sum.lua for LuaJIT: 1 + 2 + ... + 20,000,000 with 32-bit wrap. LuaJIT has no integer
-- operators; its numbers are doubles, exact up to 2^53, which the sum stays far below,
-- so the wrap is taken once at the end with fmod (exact for doubles).
local s = 0
for i = 1, 20000000 do s = s + i end
print(string.format("%.0f", math.fmod(s, 4294967296)))
