" Statement lists are *.bas files.
autocmd BufRead,BufNewFile *.bas set filetype=vorna
