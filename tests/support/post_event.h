// Events posted to SDL's queue as the SDL underneath posts them itself.
#pragma once

#include <SDL.h>

namespace test {

// Posts `event` (an SDL 2 event) as the SDL underneath would post it; true
// once queued. Text input and text editing events carry their text inline,
// a drop event its file name or text in event.drop.file, and an
// SDL_TEXTEDITING_EXT event its text in event.editExt.text (any string: the
// event queued carries a copy from SDL_malloc, which whoever polls it frees,
// as SDL gives it). SDL 3 makes SDL_TEXTEDITING_EXT events only of texts of
// 32 bytes or more, with SDL_HINT_IME_SUPPORT_EXTENDED_TEXT set, as SDL 2
// itself does.
//
// Under sdl2-compat, SDL_PushEvent cannot carry those types: it refuses
// text input, and it copies text-editing and drop events into SDL 3's layout
// without their strings, so that the SDL 3 event polled back points at
// nothing and sdl2-compat's own conversion of it crashes. SDL 3 itself
// always posts them with their strings: they are then posted through SDL 3's
// own SDL_PushEvent, in its layout, as SDL 3 posts them.
bool postEvent(const SDL_Event& event);

// Whether SDL 3 runs under the SDL 2 interface (sdl2-compat).
bool sdl3Underneath();

// SDL 2's own SDL_PushEvent of `event`, its string copied as above;
// what postEvent does where SDL 2's own library is underneath
// (post_event.cpp, beside each system's file).
bool pushSdl2Event(const SDL_Event& event);

}  // namespace test
