-- LÖVE's window for bench/measure_idle.sh: the size of view's title screen.
function love.conf(t)
    t.window.title = "love"
    t.window.width = 154
    t.window.height = 162
    t.window.vsync = 1
    t.modules.audio = false
    t.modules.sound = false
    t.modules.joystick = false
    t.modules.physics = false
end
