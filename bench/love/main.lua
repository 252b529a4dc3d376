-- A LÖVE program waiting for a key as a text game does, in LÖVE's own loop
-- (love.run: events, update, draw, present with vsync, then a 1 ms sleep):
-- ten rows of text redrawn every frame; Escape or any key ends it.
function love.draw()
    for row = 0, 9 do
        love.graphics.print("press a key", 1, 1 + row * 16)
    end
end

function love.keypressed()
    love.event.quit()
end
