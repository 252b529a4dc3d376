-- mines: dig the cells of a 9 x 9 board without hitting a mine.
-- Keys (by scancode): A D W S move, Space digs, Escape quits.

bsize = 9

local KEY_A, KEY_D, KEY_W, KEY_S = 4, 7, 26, 22
local KEY_SPACE, KEY_ESCAPE = 44, 41

-- Writes s on row y, centred on the grid; locate truncates the column.
function clocate(x, y, s)
	locate(x + dwidth / 2 + 1 - math.floor(#s / 2), y, s)
end

-- Deals a new board, each cell a mine one time in four, and digs (sx, sy).
function generate(sx, sy)
	board = {}
	for y = 1, bsize do
		local row = {}
		table.insert(board, row)
		for x = 1, bsize do
			table.insert(row, deck[math.random(1, #deck)])
		end
	end
	board[sy][sx] = " "
	return " "
end

-- Digs one cell: " " for a safe cell, "!" for a mine.
function dig(x, y)
	if board == nil then
		return generate(x, y)
	end
	if board[y][x] == "*" then
		board[y][x] = "!"
		return "!"
	end
	board[y][x] = " "
	return " "
end

-- Hidden cells, mines included, show as "."; the dug mine as "*".
function drawboard()
	for y = 1, bsize do
		for x = 1, bsize do
			local cell = board and board[y][x] or "."
			local shown = "."
			if cell == " " then
				shown = " "
			elseif cell == "!" then
				shown = "*"
			end
			locate(2 * x, y, shown)
		end
	end
end

resize(2 * bsize + 1, bsize + 1)
clocate(0, 3, "mines")
clocate(0, 4, "by  zub")
clocate(0, dheight - 1, "press space")

while true do
	local key = getkey()
	if key == KEY_ESCAPE then
		return
	end
	if key == KEY_SPACE then
		break
	end
end

clear()
board = nil
deck = { ".", ".", ".", "*" }
px = math.ceil(bsize / 2)
py = math.ceil(bsize / 2)

while true do
	clear()
	drawboard()
	locate(2 * px - 1, py, "[")
	locate(2 * px + 1, py, "]")

	local key = getkey()
	if key == KEY_ESCAPE then
		return
	elseif key == KEY_A then
		px -= 1
	elseif key == KEY_D then
		px += 1
	elseif key == KEY_W then
		py -= 1
	elseif key == KEY_S then
		py += 1
	elseif key == KEY_SPACE then
		if dig(px, py) == "!" then
			drawboard()
			clocate(0, dheight, "you  lose")
			getkey()
			break
		end
	end
	px = math.max(1, math.min(px, bsize))
	py = math.max(1, math.min(py, bsize))
end
