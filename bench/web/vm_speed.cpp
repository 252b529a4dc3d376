// view running a script that keeps the Luau VM busy and never waits for a
// key: arithmetic, table reads and writes, Lua calls and the string library's
// C functions, timed by the script itself. Each round prints
// "vm round N: MS ms" on the page's console; bench/web_vm_speed.mjs compares
// the page built as the program is (its key wait able to suspend or unwind
// the stack, in each build) with the same page built without that.
#include "view/platform.h"
#include "view/program.h"

namespace {

constexpr const char* kScript = R"lua(
local function step(a, b)
    return (a * 31 + b) % 1000003
end
local function round()
    local sum, cells = 0, {}
    for i = 1, 200 do
        cells[i] = i
    end
    for i = 1, 400000 do
        local j = i % 200 + 1
        sum = step(sum, cells[j])
        cells[j] = sum % 97
        if i % 1000 == 0 then
            sum = sum + #string.format("%d", sum) + string.byte("view", 1 + i % 4)
        end
    end
    return sum
end
for n = 1, 20 do
    local start = os.clock()
    local result = round()
    print(string.format("vm round %d: %.3f ms (%d)", n, (os.clock() - start) * 1000, result))
end
)lua";

}  // namespace

int main(int, char**) {
    view::endProcess(view::runProgram(kScript));
}
