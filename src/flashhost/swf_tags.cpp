/*
 * Each builder writes a tag body into a fresh SwfBitWriter and pairs it with its code;
 * SwfMovieWriter adds the record header. Colours take one byte per channel and ids and counts are
 * 16-bit little-endian. Bit-packed parts (rectangles, matrices, shape records) are padded before
 * the next whole-byte field. DefineShapeTag walks the rectangles twice, first collecting styles
 * and bounds, then writing shape records whose style indices follow that same order.
 * DefineButton2Tag writes its records into their own writer first so their size is known for the
 * action offset.
 */
#include "flashhost/swf_tags.h"

#include <algorithm>
#include <limits>

namespace kiv {

namespace {

void WriteRgb(SwfBitWriter& out, SwfRgb color) {
  out.WriteUInt8(color.red);
  out.WriteUInt8(color.green);
  out.WriteUInt8(color.blue);
}

void WriteRgba(SwfBitWriter& out, SwfRgba color) {
  out.WriteUInt8(color.red);
  out.WriteUInt8(color.green);
  out.WriteUInt8(color.blue);
  out.WriteUInt8(color.alpha);
}

// Guards 16-bit offset fields, so an overlong button throws rather than being cut to 16 bits.
std::uint16_t CheckedUInt16(std::size_t value, std::string_view what) {
  if (value > std::numeric_limits<std::uint16_t>::max()) {
    throw SwfWriteError(std::string(what) + " is too large for the format");
  }
  return static_cast<std::uint16_t>(value);
}

// A straight edge along one axis: type 1, straight 1, 4-bit size (bits - 2), general 0, vertical
// flag, then the delta.
void WriteAxisEdge(SwfBitWriter& out, std::int32_t delta, bool vertical) {
  // The size field stores bits - 2 in 4 bits, so widths run from 2 to 17. For example, a delta of
  // 100 needs 8 bits, stored as 6.
  const int bits = std::max(2, SignedBitsNeeded(delta));
  // 17 signed bits reach 65535. A width of 65536 needs 18 and is refused.
  if (bits > 17) throw SwfWriteError("a rectangle edge spans more than 65535 twips");
  out.WriteUnsignedBits(1, 1);
  out.WriteUnsignedBits(1, 1);
  out.WriteUnsignedBits(static_cast<std::uint32_t>(bits - 2), 4);
  out.WriteUnsignedBits(0, 1);
  // General flag 0 means one axis only; this bit says which.
  out.WriteUnsignedBits(vertical ? 1 : 0, 1);
  out.WriteSignedBits(delta, bits);
}

}  // namespace

SwfTag SetBackgroundColorTag(SwfRgb color) {
  SwfBitWriter out;
  WriteRgb(out, color);
  return {swf_tag::kSetBackgroundColor, out.Bytes()};
}

SwfTag DoActionTag(std::string_view actions) {
  // The bytes are copied as given, with no check of their contents.
  return {swf_tag::kDoAction, std::string(actions)};
}

SwfTag FrameLabelTag(std::string_view name) {
  SwfBitWriter out;
  out.WriteString(name);
  return {swf_tag::kFrameLabel, out.Bytes()};
}

SwfTag DefineShapeTag(std::uint16_t id, const std::vector<SwfRectangle>& rectangles) {
  std::vector<SwfRgb> fills;
  std::vector<SwfLineStyle> lines;
  TwipRect bounds;
  bool first = true;
  for (const SwfRectangle& shape : rectangles) {
    // Styles are collected in rectangle order; the second pass hands out indices in that same
    // order.
    if (shape.fill) fills.push_back(*shape.fill);
    if (shape.line) lines.push_back(*shape.line);
    // Integer half, so a 25-twip outline adds 12 on each side.
    const std::int32_t half_line = shape.line ? shape.line->width / 2 : 0;
    // Normalised so a rectangle given with left > right or top > bottom still gives proper bounds.
    const TwipRect r{std::min(shape.rect.left, shape.rect.right) - half_line,
                     std::min(shape.rect.top, shape.rect.bottom) - half_line,
                     std::max(shape.rect.left, shape.rect.right) + half_line,
                     std::max(shape.rect.top, shape.rect.bottom) + half_line};
    // With no rectangles the bounds keep TwipRect's defaults.
    if (first) {
      bounds = r;
      first = false;
    } else {
      bounds = {std::min(bounds.left, r.left), std::min(bounds.top, r.top),
                std::max(bounds.right, r.right), std::max(bounds.bottom, r.bottom)};
    }
  }
  // DefineShape counts its styles in one byte.
  if (fills.size() > 254 || lines.size() > 254) {
    throw SwfWriteError("a shape holds at most 254 filled and 254 outlined rectangles");
  }

  SwfBitWriter out;
  out.WriteUInt16(id);
  out.WriteRect(bounds);
  out.WriteUInt8(static_cast<std::uint8_t>(fills.size()));
  for (const SwfRgb& fill : fills) {
    out.WriteUInt8(0x00);  // solid fill
    WriteRgb(out, fill);
  }
  out.WriteUInt8(static_cast<std::uint8_t>(lines.size()));
  for (const SwfLineStyle& line : lines) {
    out.WriteUInt16(line.width);
    WriteRgb(out, line.color);
  }
  // Index fields only need to reach the style count. For example, 3 fills need 2 bits; with no
  // fills the field is 0 bits and every rectangle writes index 0 into it.
  const int fill_bits = UnsignedBitsNeeded(static_cast<std::uint32_t>(fills.size()));
  const int line_bits = UnsignedBitsNeeded(static_cast<std::uint32_t>(lines.size()));
  out.WriteUnsignedBits(static_cast<std::uint32_t>(fill_bits), 4);
  out.WriteUnsignedBits(static_cast<std::uint32_t>(line_bits), 4);

  std::uint32_t fill_index = 0;
  std::uint32_t line_index = 0;
  for (const SwfRectangle& shape : rectangles) {
    // Style change: move to the top left corner, fill on the right of the clockwise path, outline.
    out.WriteUnsignedBits(0, 1);  // not an edge
    out.WriteUnsignedBits(0, 1);  // no new styles
    out.WriteUnsignedBits(1, 1);  // line style
    out.WriteUnsignedBits(1, 1);  // fill style 1
    out.WriteUnsignedBits(0, 1);  // fill style 0 stays none
    out.WriteUnsignedBits(1, 1);  // move to
    // The same normalisation as for the bounds, so width and height are never negative.
    const std::int32_t left = std::min(shape.rect.left, shape.rect.right);
    const std::int32_t top = std::min(shape.rect.top, shape.rect.bottom);
    const std::int32_t width = std::max(shape.rect.left, shape.rect.right) - left;
    const std::int32_t height = std::max(shape.rect.top, shape.rect.bottom) - top;
    // At least one bit: some readers take a 0-bit signed field as one sign bit.
    const int move_bits = std::max({1, SignedBitsNeeded(left), SignedBitsNeeded(top)});
    out.WriteUnsignedBits(static_cast<std::uint32_t>(move_bits), 5);
    out.WriteSignedBits(left, move_bits);
    out.WriteSignedBits(top, move_bits);
    // Indices start at 1, and 0 means none. A rectangle with a fill takes the next collected fill,
    // so the k-th filled rectangle gets index k.
    out.WriteUnsignedBits(shape.fill ? ++fill_index : 0, fill_bits);
    out.WriteUnsignedBits(shape.line ? ++line_index : 0, line_bits);
    // Right by width, down by height, left, up: the path ends where it began, closing the
    // rectangle.
    WriteAxisEdge(out, width, false);
    WriteAxisEdge(out, height, true);
    WriteAxisEdge(out, -width, false);
    WriteAxisEdge(out, -height, true);
  }
  // Six zero bits: a non-edge record with no flags ends the shape. Bytes then pads it to the byte.
  out.WriteUnsignedBits(0, 6);  // end of shape
  return {swf_tag::kDefineShape, out.Bytes()};
}

SwfTag PlaceObject2Tag(const SwfPlaceObject& place) {
  // Both coordinates go into one matrix, so a lone x or y cannot be written.
  if (place.x.has_value() != place.y.has_value()) {
    throw SwfWriteError("a placement moves by both x and y or by neither");
  }
  const bool has_matrix = place.x.has_value();
  std::uint8_t flags = 0;
  // Each flag announces a field written below, which must appear in the order depth, character,
  // matrix, name.
  if (!place.name.empty()) flags |= 0x20;
  if (has_matrix) flags |= 0x04;
  if (place.character) flags |= 0x02;
  if (place.move) flags |= 0x01;
  SwfBitWriter out;
  out.WriteUInt8(flags);
  out.WriteUInt16(place.depth);
  if (place.character) out.WriteUInt16(*place.character);
  if (has_matrix) out.WriteTranslateMatrix(*place.x, *place.y);
  if (!place.name.empty()) out.WriteString(place.name);
  return {swf_tag::kPlaceObject2, out.Bytes()};
}

SwfTag RemoveObject2Tag(std::uint16_t depth) {
  SwfBitWriter out;
  out.WriteUInt16(depth);
  return {swf_tag::kRemoveObject2, out.Bytes()};
}

SwfTag DeviceFontTag(std::uint16_t id, std::string_view name, bool bold, bool italic) {
  // The name length is stored in one byte.
  if (name.size() > 255) throw SwfWriteError("a font name holds at most 255 bytes");
  SwfBitWriter out;
  out.WriteUInt16(id);
  // Wide codes (required from version 6 on), no layout, no glyphs.
  out.WriteUInt8(static_cast<std::uint8_t>(0x04 | (italic ? 0x02 : 0) | (bold ? 0x01 : 0)));
  out.WriteUInt8(1);  // language: Latin
  out.WriteUInt8(static_cast<std::uint8_t>(name.size()));
  out.WriteBytes(name);
  out.WriteUInt16(0);  // glyphs
  out.WriteUInt16(2);  // code table offset: right after this field, an empty table
  return {swf_tag::kDefineFont2, out.Bytes()};
}

SwfTag DefineEditTextTag(const SwfEditText& field) {
  // Flags announce the optional fields written later, in the order font, colour, max length,
  // layout.
  std::uint8_t flags1 = 0;
  if (field.text) flags1 |= 0x80;
  if (field.word_wrap) flags1 |= 0x40;
  if (field.multiline) flags1 |= 0x20;
  if (field.password) flags1 |= 0x10;
  if (field.read_only) flags1 |= 0x08;
  if (field.color) flags1 |= 0x04;
  // A max length of 0 means no limit, so neither the flag nor the field is written.
  if (field.max_length != 0) flags1 |= 0x02;
  if (field.font) flags1 |= 0x01;
  std::uint8_t flags2 = 0;
  if (field.auto_size) flags2 |= 0x40;
  if (field.layout) flags2 |= 0x20;
  if (field.no_select) flags2 |= 0x10;
  if (field.border) flags2 |= 0x08;
  if (field.html) flags2 |= 0x02;

  SwfBitWriter out;
  out.WriteUInt16(field.id);
  out.WriteRect(field.bounds);
  out.WriteUInt8(flags1);
  out.WriteUInt8(flags2);
  if (field.font) {
    out.WriteUInt16(*field.font);
    out.WriteUInt16(field.font_height);
  }
  if (field.color) WriteRgba(out, *field.color);
  if (field.max_length != 0) out.WriteUInt16(field.max_length);
  if (field.layout) {
    out.WriteUInt8(static_cast<std::uint8_t>(field.layout->align));
    out.WriteUInt16(field.layout->left_margin);
    out.WriteUInt16(field.layout->right_margin);
    out.WriteUInt16(field.layout->indent);
    out.WriteInt16(field.layout->leading);
  }
  // Always written; an empty variable name becomes a single null byte.
  out.WriteString(field.variable);
  if (field.text) out.WriteString(*field.text);
  return {swf_tag::kDefineEditText, out.Bytes()};
}

SwfTag DefineButton2Tag(std::uint16_t id, const std::vector<SwfButtonRecord>& records,
                        const std::vector<SwfButtonAction>& actions, bool track_as_menu) {
  SwfBitWriter characters;
  for (const SwfButtonRecord& record : records) {
    // For example, hit only gives 0x08, and all four states give 0x0F.
    const std::uint8_t states = static_cast<std::uint8_t>(
        (record.hit ? 0x08 : 0) | (record.down ? 0x04 : 0) | (record.over ? 0x02 : 0) |
        (record.up ? 0x01 : 0));
    // A record without states would read as the end of the list.
    if (states == 0) throw SwfWriteError("a button record must show in at least one state");
    characters.WriteUInt8(states);
    characters.WriteUInt16(record.character);
    characters.WriteUInt16(record.depth);
    characters.WriteTranslateMatrix(record.x, record.y);
    characters.WriteUInt8(0);  // colour transform with neither add nor multiply terms
  }
  characters.WriteUInt8(0);  // end of the records

  SwfBitWriter out;
  out.WriteUInt16(id);
  out.WriteUInt8(track_as_menu ? 1 : 0);
  // From this field to the first action list, or 0 when there is none.
  out.WriteUInt16(actions.empty() ? 0 : CheckedUInt16(2 + characters.Size(), "a button"));
  out.WriteBytes(characters.Bytes());
  for (std::size_t i = 0; i < actions.size(); ++i) {
    // Offset field (2), conditions (2) and the actions. For example, a list holding only the end
    // action is 5.
    const std::size_t size = 4 + actions[i].actions.size();
    // Each list gives the offset to the next; the last one gives 0.
    out.WriteUInt16(i + 1 == actions.size() ? 0 : CheckedUInt16(size, "a button action list"));
    out.WriteUInt16(actions[i].conditions);
    out.WriteBytes(actions[i].actions);
  }
  return {swf_tag::kDefineButton2, out.Bytes()};
}

}  // namespace kiv
