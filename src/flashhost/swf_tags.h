#pragma once
// Bodies of the SWF tags this program writes, built from plain descriptions: enough for movies of
// rectangles, device-font text fields bound to variables, buttons with actions, and frame scripts.
// Positions and sizes are in twips (20 per pixel). Strings are UTF-8, as movies of version 6 and
// later read them. Each builder throws SwfWriteError for what the format cannot hold.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "flashhost/swf_writer.h"

namespace kiv {

struct SwfRgb {
  std::uint8_t red = 0;
  std::uint8_t green = 0;
  std::uint8_t blue = 0;
  friend bool operator==(const SwfRgb&, const SwfRgb&) = default;
};

struct SwfRgba {
  std::uint8_t red = 0;
  std::uint8_t green = 0;
  std::uint8_t blue = 0;
  std::uint8_t alpha = 255;
};

SwfTag SetBackgroundColorTag(SwfRgb color);

// A frame script: assembled actions, ending with the end action (as Avm1Assembler::Finish gives).
SwfTag DoActionTag(std::string_view actions);

// Names the current frame, for goto by label.
SwfTag FrameLabelTag(std::string_view name);

struct SwfLineStyle {
  std::uint16_t width = 20;  // twips
  SwfRgb color;
};

// An axis-aligned rectangle, filled and/or outlined.
struct SwfRectangle {
  TwipRect rect;
  std::optional<SwfRgb> fill;
  std::optional<SwfLineStyle> line;
};

// DefineShape of rectangles, in order (later ones drawn over earlier ones). Its bounds take in
// half of each outline's width. Each rectangle's edges span at most 65535 twips.
SwfTag DefineShapeTag(std::uint16_t id, const std::vector<SwfRectangle>& rectangles);

// PlaceObject2: puts a character at a depth, or with move changes what is there.
struct SwfPlaceObject {
  std::uint16_t depth = 1;
  std::optional<std::uint16_t> character;
  bool move = false;
  std::optional<std::int32_t> x;  // translation in twips; both or neither
  std::optional<std::int32_t> y;
  std::string name;  // instance name; empty for none
};
SwfTag PlaceObject2Tag(const SwfPlaceObject& place);

SwfTag RemoveObject2Tag(std::uint16_t depth);

// DefineFont2 for a device font (no glyphs): the player draws text with a system font of that
// name, as "_sans", "_serif" or "_typewriter".
SwfTag DeviceFontTag(std::uint16_t id, std::string_view name, bool bold = false,
                     bool italic = false);

enum class SwfTextAlign : std::uint8_t { Left = 0, Right = 1, Center = 2, Justify = 3 };

struct SwfTextLayout {
  SwfTextAlign align = SwfTextAlign::Left;
  std::uint16_t left_margin = 0;  // twips
  std::uint16_t right_margin = 0;
  std::uint16_t indent = 0;
  std::int16_t leading = 0;
};

// DefineEditText: a text field showing (and, unless read-only, editing) a movie variable.
struct SwfEditText {
  std::uint16_t id = 0;
  TwipRect bounds;
  std::optional<std::uint16_t> font;  // a DeviceFontTag id
  std::uint16_t font_height = 240;     // twips, with a font only
  std::optional<SwfRgba> color;
  std::uint16_t max_length = 0;        // 0: no limit
  std::optional<SwfTextLayout> layout;
  std::string variable;                // the variable whose value the field shows
  std::optional<std::string> text;     // initial text
  bool word_wrap = false;
  bool multiline = false;
  bool password = false;
  bool read_only = false;
  bool border = false;
  bool no_select = false;
  bool html = false;
  bool auto_size = false;
};
SwfTag DefineEditTextTag(const SwfEditText& field);

// Button state transitions on which an action list runs (BUTTONCONDACTION flags, as stored).
namespace swf_button {
inline constexpr std::uint16_t kRollOver = 0x0001;   // idle to over-up
inline constexpr std::uint16_t kRollOut = 0x0002;    // over-up to idle
inline constexpr std::uint16_t kPress = 0x0004;      // over-up to over-down
inline constexpr std::uint16_t kRelease = 0x0008;    // over-down to over-up
inline constexpr std::uint16_t kReleaseOutside = 0x0040;  // out-down to idle
}  // namespace swf_button

// A character shown by a button in some of its states, at a depth inside the button.
struct SwfButtonRecord {
  std::uint16_t character = 0;
  std::uint16_t depth = 1;
  std::int32_t x = 0;  // twips
  std::int32_t y = 0;
  bool up = true;
  bool over = true;
  bool down = true;
  bool hit = true;
};

struct SwfButtonAction {
  std::uint16_t conditions = swf_button::kRelease;
  std::string actions;  // assembled, ending with the end action
};

// DefineButton2. Each record must be shown in at least one state.
SwfTag DefineButton2Tag(std::uint16_t id, const std::vector<SwfButtonRecord>& records,
                        const std::vector<SwfButtonAction>& actions,
                        bool track_as_menu = false);

}  // namespace kiv
