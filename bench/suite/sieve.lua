-- sieve.lua: the primes below 8000, sieved in an array of 8000 flags 200 times.
local flags = {}
local count = 0
for iter = 1, 200 do
  count = 0
  for i = 0, 7999 do flags[i] = 1 end
  for i = 2, 7999 do
    if flags[i] ~= 0 then
      count = count + 1
      for k = i + i, 7999, i do flags[k] = 0 end
    end
  end
end
print(count)
