-- sum.lua: 1 + 2 + ... + 20,000,000 with 32-bit wrap.
local s = 0
for i = 1, 20000000 do s = s + i end
print(s & 0xFFFFFFFF)
