-- copy.lua for LuaJIT: a 4 KiB block of bytes copied 10,000 times element by element;
-- prints the sum of the copied bytes. The bytes are cut to 8 bits with bit.band, the
-- sum wrapped to 32 bits with fmod (exact: it stays an integer far below 2^53).
local band = bit.band
local src, dst = {}, {}
for i = 0, 4095 do src[i] = band(i * 7 + 3, 0xFF); dst[i] = 0 end
for r = 1, 10000 do
  for i = 0, 4095 do dst[i] = src[i] end
end
local sum = 0
for i = 0, 4095 do sum = sum + dst[i] end
print(string.format("%.0f", math.fmod(sum, 4294967296)))
