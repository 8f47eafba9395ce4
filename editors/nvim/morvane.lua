-- Morvane programs in nvim-dap: the headless runner (orvrun --dap) as the debug adapter,
-- and launch configurations for C and assembly.
--
-- Put this file on the runtime path (for example ~/.config/nvim/lua/morvane.lua) and call
--   require('morvane').setup({ orvrun = '/path/to/build/bin/orvrun' })
-- Without the orvrun option the runner is looked up on PATH.
local M = {}

-- Asks for the program, offering the one beside the current file.
local function program()
  local guess = vim.fn.expand('%:p:r') .. '.orv'
  return vim.fn.input('Program: ', guess, 'file')
end

function M.setup(options)
  options = options or {}
  local dap = require('dap')

  dap.adapters.morvane = {
    type = 'executable',
    command = options.orvrun or 'orvrun',
    args = { '--dap' },
  }

  -- Launch arguments: program, stopOnEntry, keys, root, seed, time.
  local c_program = {
    type = 'morvane',
    request = 'launch',
    name = 'Morvane: C program (orvcc -g)',
    program = program,
    stopOnEntry = false,
    keys = options.keys,
    seed = options.seed,
    time = options.time,
  }
  local assembly_program = vim.tbl_extend('force', c_program, {
    name = 'Morvane: assembly program (orvasm -g)',
    stopOnEntry = true,
  })

  dap.configurations.c = dap.configurations.c or {}
  table.insert(dap.configurations.c, c_program)
  dap.configurations.asm = dap.configurations.asm or {}
  table.insert(dap.configurations.asm, assembly_program)
end

return M
