-- Neovim, started headless with this file as its configuration, runs
-- `vorna lsp` for *.bas files, opens a list with known mistakes and checks
-- what the editor received: the diagnostics, a hover and a completion.
-- VORNA_BIN is the vorna program, VORNA_FILE the list to open.
local failures = {}
local function check(ok, what)
  if not ok then table.insert(failures, what) end
end

vim.api.nvim_create_autocmd({ 'BufRead', 'BufNewFile' }, {
  pattern = '*.bas',
  callback = function(args)
    local client = vim.lsp.start_client({
      name = 'vorna',
      cmd = { os.getenv('VORNA_BIN'), 'lsp' },
      root_dir = vim.fn.fnamemodify(args.file, ':p:h'),
    })
    vim.lsp.buf_attach_client(args.buf, client)
  end,
})

vim.cmd('edit ' .. vim.fn.fnameescape(os.getenv('VORNA_FILE')))
local buf = vim.api.nvim_get_current_buf()

-- Diagnostics arrive on their own after the file is opened.
local got = vim.wait(10000, function() return #vim.diagnostic.get(buf) >= 2 end, 50)
check(got, 'no diagnostics within 10 s')
local diagnostics = vim.diagnostic.get(buf)
table.sort(diagnostics, function(a, b) return a.lnum < b.lnum end)
if #diagnostics >= 2 then
  local typo, let = diagnostics[1], diagnostics[2]
  check(typo.lnum == 1 and typo.col == 0 and typo.end_col == 4, 'PRNT range: ' .. vim.inspect(typo))
  check(typo.message:find('PRINT?', 1, true) ~= nil, 'PRNT message: ' .. typo.message)
  check(typo.severity == vim.diagnostic.severity.ERROR, 'PRNT severity')
  check(typo.code == 'unknown-statement', 'PRNT code: ' .. tostring(typo.code))
  check(typo.source == 'vorna', 'source')
  check(let.lnum == 2 and let.message:find('needs LET', 1, true) ~= nil,
        'missing LET: ' .. vim.inspect(let))
end
check(#diagnostics == 2, 'expected 2 diagnostics, got ' .. #diagnostics)

local function request(method, line, character)
  local params = {
    textDocument = { uri = vim.uri_from_bufnr(buf) },
    position = { line = line, character = character },
  }
  local replies = vim.lsp.buf_request_sync(buf, method, params, 5000) or {}
  for _, reply in pairs(replies) do
    if reply.result then return reply.result end
  end
  return nil
end

-- Hover on COUNT in "PRINT COUNT": where it is first stored.
local hover = request('textDocument/hover', 3, 8)
local text = hover and hover.contents and hover.contents.value or ''
check(text:find('first stored on line 1', 1, true) ~= nil, 'hover: ' .. vim.inspect(hover))
check(text:find('LET COUNT = 3', 1, true) ~= nil, 'hover line: ' .. text)

-- Completion at the start of the last line: keywords and COUNT.
local completion = request('textDocument/completion', 3, 0)
local labels = {}
for _, item in ipairs(completion and completion.items or {}) do labels[item.label] = item.kind end
check(labels['COUNT'] == 6, 'completion lacks the variable COUNT')
check(labels['PRINT'] == 14, 'completion lacks the keyword PRINT')
check(labels['SQRT'] ~= nil, 'completion lacks the function SQRT')

if #failures > 0 then
  io.stderr:write('neovim end-to-end: ' .. table.concat(failures, '\n  ') .. '\n')
  vim.cmd('cquit 1')
else
  io.stdout:write('neovim end-to-end: diagnostics, hover and completion as expected\n')
  vim.lsp.stop_client(vim.lsp.get_active_clients())
  vim.cmd('qall!')
end
