-- copy.lua: a 4 KiB block of bytes copied 10,000 times element by element; prints
-- the sum of the copied bytes.
local src, dst = {}, {}
for i = 0, 4095 do src[i] = (i * 7 + 3) & 0xFF; dst[i] = 0 end
for r = 1, 10000 do
  for i = 0, 4095 do dst[i] = src[i] end
end
local sum = 0
for i = 0, 4095 do sum = sum + dst[i] end
print(sum & 0xFFFFFFFF)
