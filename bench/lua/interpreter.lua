-- The work of each benchmark of player_interpreter_bench, written in Lua 5.4, to compare the
-- interpreter with Lua's on the same work.
--
--   lua5.4 bench/lua/interpreter.lua BENCHMARK FORM [PASSES]
--
-- BENCHMARK is one of variable_statements, one_variable_statement, jumps_and_loops; FORM is
-- "locals" (each variable a local of the chunk, the fastest Lua has) or "table" (the variables
-- in one table, as the scripts keep theirs in an array). Prints "statements/s N", counting the
-- statements of the scenario text that the Lua code stands for.
--
-- Each variable holds 16 bits, as the scripts' variables do: the results of "+" "-" "*", which
-- can leave 16 bits, are masked with 0xFFFF; "&" "|" "~" "%" "//" of 16-bit values stay inside.

local benchmark, form, passes = arg[1], arg[2], tonumber(arg[3] or "")

-- The variable named n in the chosen form.
local function var(n)
  if form == "locals" then return "v" .. n end
  return "v[" .. n .. "]"
end

-- "+@1,1 -@2,3 =@3,@1 ^@4,255 *@5,3 &@6,@5 |@7,12 %@8,7 /@9,2"
local function nine_operations()
  return table.concat({
    string.format("%s = (%s + 1) & 0xFFFF", var(1), var(1)),
    string.format("%s = (%s - 3) & 0xFFFF", var(2), var(2)),
    string.format("%s = %s", var(3), var(1)),
    string.format("%s = %s ~ 255", var(4), var(4)),
    string.format("%s = (%s * 3) & 0xFFFF", var(5), var(5)),
    string.format("%s = %s & %s", var(6), var(6), var(5)),
    string.format("%s = %s | 12", var(7), var(7)),
    string.format("%s = %s %% 7", var(8), var(8)),
    string.format("%s = %s // 2", var(9), var(9)),
  }, "\n")
end

-- Each benchmark: the body of one pass, the statements one pass stands for, and the default
-- number of passes (about a second of Lua).
local benchmarks = {
  -- "[l0" + 6 x the nine operations + "]": 54 statements and the loop end.
  variable_statements = {
    body = string.rep(nine_operations() .. "\n", 6),
    statements = 55,
    passes = 12000000,
  },
  -- "[l0" + 54 x "+@1,1" + "]".
  one_variable_statement = {
    body = string.rep(string.format("%s = (%s + 1) & 0xFFFF\n", var(1), var(1)), 54),
    statements = 55,
    passes = 12000000,
  },
  -- "+@1,1 jmp 9 ... #9 {=@1,-1 ...} call 5 ]" with "#5 +@2,1 ret": a variable statement, a
  -- jump over text that is never run, a block whose condition is false but once in 65536 passes,
  -- a call of a subroutine that does one variable statement and returns, and the loop end.
  jumps_and_loops = {
    prologue = string.format("local function subroutine()\n  %s = (%s + 1) & 0xFFFF\nend\n",
                             var(2), var(2)),
    body = table.concat({
      string.format("%s = (%s + 1) & 0xFFFF", var(1), var(1)),
      "goto label9",
      string.format("%s = 0", var(3)),  -- passed over, as the filler is
      "::label9::",
      string.format("if %s == 0xFFFF then %s = %s + 1 end", var(1), var(3), var(3)),
      "subroutine()",
    }, "\n"),
    statements = 7,
    passes = 60000000,
  },
}

local chosen = benchmarks[benchmark]
if chosen == nil or (form ~= "locals" and form ~= "table") then
  io.stderr:write("usage: lua5.4 interpreter.lua variable_statements|one_variable_statement|",
                  "jumps_and_loops locals|table [PASSES]\n")
  os.exit(2)
end
passes = passes or chosen.passes

local declarations
if form == "locals" then
  local names = {}
  for n = 1, 9 do names[n] = "v" .. n end
  declarations = "local " .. table.concat(names, ", ") .. " = 0, 0, 0, 0, 0, 0, 0, 0, 0\n"
else
  declarations = "local v = {}\nfor n = 0, 1023 do v[n] = 0 end\n"
end

local source = declarations .. (chosen.prologue or "") ..
    "local passes = ...\nfor pass = 1, passes do\n" .. chosen.body .. "\nend\nreturn " .. var(1) .. "\n"
local chunk = assert(load(source, "=" .. benchmark))

local start = os.clock()
chunk(passes)
local seconds = os.clock() - start
print(string.format("statements/s %.0f", passes * chosen.statements / seconds))
