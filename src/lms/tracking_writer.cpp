// The tracking document as text: one writer for the UTF-16 text given to the movies and for the
// UTF-8 bytes stored, so that both are the same document.
#include <memory>
#include <string>
#include <unordered_map>

#include "course/parcours.h"
#include "lms/session_tracking.h"
#include "lms/stored_text.h"
#include "support/text_functions.h"
#include "support/xml_document.h"

namespace kiv {
namespace {

// Appends markup (ASCII) and values (UTF-16) to UTF-16 text.
class WideSink {
 public:
  using Text = std::u16string;
  static Text Convert(std::u16string_view text) { return Text(text); }

  explicit WideSink(std::u16string& text) : text_(text) {}
  WideSink& operator+=(std::string_view ascii) {
    text_.append(ascii.begin(), ascii.end());
    return *this;
  }
  WideSink& operator+=(std::u16string_view text) {
    text_ += text;
    return *this;
  }

 private:
  std::u16string& text_;
};

// Where UTF-8 bytes go: appended to a text.
class AppendBytes {
 public:
  explicit AppendBytes(std::string& bytes) : bytes_(bytes) {}
  void operator()(const char* data, size_t size) { bytes_.append(data, size); }

 private:
  std::string& bytes_;
};

// ... or compared with a stored document as they come, without a copy of it.
class CompareBytes {
 public:
  explicit CompareBytes(std::string_view stored) : rest_(stored) {}
  void operator()(const char* data, size_t size) {
    if (!same_) return;
    same_ = rest_.size() >= size && rest_.compare(0, size, data, size) == 0;
    if (same_) rest_.remove_prefix(size);
  }
  bool SameWhole() const { return same_ && rest_.empty(); }

 private:
  std::string_view rest_;
  bool same_ = true;
};

// Appends markup and values as UTF-8, the XML module's form (each UTF-16 unit on its own).
template <typename Bytes>
class Utf8Sink {
 public:
  using Text = std::string;
  static Text Convert(std::u16string_view text) { return WideToUtf8(text); }

  explicit Utf8Sink(Bytes& bytes) : bytes_(bytes) {}
  // Markup already in UTF-8 (ASCII, or made by Convert).
  Utf8Sink& operator+=(std::string_view utf8) {
    bytes_(utf8.data(), utf8.size());
    return *this;
  }
  Utf8Sink& operator+=(std::u16string_view text) {
    // Values are nearly always ASCII: converted through a small buffer, a chunk at a time.
    char chunk[256];
    size_t used = 0;
    for (char16_t unit : text) {
      if (unit < 0x80) {
        chunk[used++] = static_cast<char>(unit);
        if (used == sizeof chunk) {
          bytes_(chunk, used);
          used = 0;
        }
        continue;
      }
      bytes_(chunk, used);
      used = 0;
      if (unit < 0x800) {
        const char pair[] = {static_cast<char>(0xC0 | (unit >> 6)),
                             static_cast<char>(0x80 | (unit & 0x3F))};
        bytes_(pair, 2);
      } else {
        const char triple[] = {static_cast<char>(0xE0 | (unit >> 12)),
                               static_cast<char>(0x80 | ((unit >> 6) & 0x3F)),
                               static_cast<char>(0x80 | (unit & 0x3F))};
        bytes_(triple, 3);
      }
    }
    bytes_(chunk, used);
    return *this;
  }

 private:
  Bytes& bytes_;
};

// Values are written raw when the reader gives them back unchanged, which is nearly always.
template <typename Out>
void AppendCData(Out& out, std::u16string_view value) {
  if (CDataNeedsEscape(value)) {
    out += std::u16string_view(CDataText(value));
  } else {
    out += value;
  }
}

template <typename Out>
void AppendAttribute(Out& out, std::u16string_view value) {
  for (char16_t ch : value) {
    if (ch == u'&' || ch == u'"' || ch == u'<' || ch == u'>') {
      out += std::u16string_view(AttributeText(value));
      return;
    }
  }
  out += value;
}

// The escaped title and the mastery score of each SCO, made once per document.
struct CourseTexts {
  struct Texts {
    std::u16string title;
    std::string mastery_score;
  };
  const Texts& Of(const TSCO* sco) {
    auto [it, added] = texts.try_emplace(sco);
    if (added) {
      if (sco) it->second.title = EscapeText(sco->Title);
      it->second.mastery_score = std::to_string(sco ? sco->MasteryScore : 0);
    }
    return it->second;
  }
  std::unordered_map<const TSCO*, Texts> texts;
};

// The fixed markup of a record at one indent: the text between its values, made once per
// indent so that a record is written in a few appends.
template <typename Out>
struct RecordMarkup {
  explicit RecordMarkup(std::u16string_view indent) : indent(indent) {
    const std::u16string j(indent);
    const std::u16string pieces[kPieces] = {
        j + u"<sco id=\"",
        u"\" date=\"",
        u"\">\r\n" + j + u"\t<cmi>\r\n" + j + u"\t\t<lesson_location><![CDATA[",
        u"]]></lesson_location>\r\n" + j + u"\t\t<lesson_status><![CDATA[",
        u"]]></lesson_status>\r\n" + j + u"\t\t<score><![CDATA[",
        u"]]></score>\r\n" + j + u"\t\t<session_time><![CDATA[",
        u"]]></session_time>\r\n" + j + u"\t\t<suspend_data><![CDATA[",
        u"]]></suspend_data>\r\n" + j + u"\t</cmi>\r\n" + j + u"\t<manifest>\r\n" + j +
            u"\t\t<title><![CDATA[",
        u"]]></title>\r\n" + j + u"\t\t<mastery_score><![CDATA[",
        u"]]></mastery_score>\r\n" + j + u"\t</manifest>\r\n" + j + u"</sco>\r\n",
    };
    for (int i = 0; i < kPieces; ++i) text[i] = Out::Convert(pieces[i]);
  }
  static constexpr int kPieces = 10;
  std::u16string indent;
  typename Out::Text text[kPieces];
};

template <typename Out>
void WriteRecord(Out& out, const TSCOTracking& record, const RecordMarkup<Out>& markup,
                 CourseTexts& course) {
  const auto& m = markup.text;
  out += m[0];
  AppendAttribute(out, record.Id);
  out += m[1];
  AppendAttribute(out, record.Date);
  out += m[2];
  AppendCData(out, record.LessonLocation);
  out += m[3];
  AppendCData(out, record.LessonStatus);
  out += m[4];
  AppendCData(out, record.Score);
  out += m[5];
  AppendCData(out, record.SessionTime);
  out += m[6];
  AppendCData(out, record.SuspendData);
  out += m[7];
  // Only letters, digits and "%" are left by the escape, so the section needs no more.
  const CourseTexts::Texts& sco = course.Of(record.SCO);
  out += std::u16string_view(sco.title);
  out += m[8];
  out += std::string_view(sco.mastery_score);
  out += m[9];
}

template <typename Out>
void WriteSession(Out& out, const TSessionTracking& session, std::u16string_view indent,
                  CourseTexts& course, std::unique_ptr<RecordMarkup<Out>>& markup) {
  out += indent;
  out += "<session id=\"";
  out += std::string_view(std::to_string(session.Id));
  out += "\" date=\"";
  AppendAttribute(out, session.Date);
  out += "\">\r\n";
  out += indent;
  out += "\t<units>\r\n";
  std::u16string unit_indent(indent);
  unit_indent += u"\t\t";
  if (!markup || markup->indent != unit_indent) {
    markup = std::make_unique<RecordMarkup<Out>>(unit_indent);
  }
  for (const auto& unit : session.Units) WriteRecord(out, *unit, *markup, course);
  out += indent;
  out += "\t</units>\r\n";
  out += indent;
  out += "</session>\r\n";
}

template <typename Out>
void WriteDocument(Out& out, std::u16string_view tracking_id, std::u16string_view login,
                   const std::vector<std::unique_ptr<TSessionTracking>>& sessions) {
  CourseTexts course;
  std::unique_ptr<RecordMarkup<Out>> markup;
  out += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n";
  out += "<!-- Made with tavrel 250r019 -->\r\n";
  out += "<trackings>\r\n";
  out += "\t<tracking id=\"";
  AppendAttribute(out, tracking_id);
  out += "\" login=\"";
  AppendAttribute(out, login);
  out += "\">\r\n";
  out += "\t\t<sessions>\r\n";
  for (const auto& session : sessions) {
    WriteSession(out, *session, u"\t\t\t", course, markup);
  }
  out += "\t\t</sessions>\r\n";
  out += "\t</tracking>\r\n";
  out += "</trackings>\r\n";
}

// About the size of the document, to reserve its room at once: the markup of a record with its
// deepest indent, plus its values.
size_t ExpectedSize(const std::vector<std::unique_ptr<TSessionTracking>>& sessions) {
  size_t size = 512;
  for (const auto& session : sessions) {
    size += 128;
    for (const auto& unit : session->Units) {
      size += 480 + unit->LessonLocation.size() + unit->LessonStatus.size() + unit->Score.size() +
              unit->SessionTime.size() + unit->SuspendData.size() +
              (unit->SCO ? unit->SCO->Title.size() * 3 : 0);
    }
  }
  return size;
}

}  // namespace

void TSCOTracking::AppendXml(std::u16string& text, std::u16string_view indent) const {
  WideSink out(text);
  CourseTexts course;
  WriteRecord(out, *this, RecordMarkup<WideSink>(indent), course);
}

void TSessionTracking::AppendXml(std::u16string& text, std::u16string_view indent) const {
  WideSink out(text);
  CourseTexts course;
  std::unique_ptr<RecordMarkup<WideSink>> markup;
  WriteSession(out, *this, indent, course, markup);
}

std::u16string TrackingDocument(std::u16string_view tracking_id, std::u16string_view login,
                                const std::vector<std::unique_ptr<TSessionTracking>>& sessions) {
  std::u16string text;
  text.reserve(ExpectedSize(sessions));
  WideSink out(text);
  WriteDocument(out, tracking_id, login, sessions);
  return text;
}

std::string TrackingDocumentUtf8(std::u16string_view tracking_id, std::u16string_view login,
                                 const std::vector<std::unique_ptr<TSessionTracking>>& sessions) {
  std::string bytes;
  bytes.reserve(ExpectedSize(sessions));
  AppendBytes append(bytes);
  Utf8Sink<AppendBytes> out(append);
  WriteDocument(out, tracking_id, login, sessions);
  return bytes;
}

bool TrackingDocumentIs(std::string_view stored, std::u16string_view tracking_id,
                        std::u16string_view login,
                        const std::vector<std::unique_ptr<TSessionTracking>>& sessions) {
  CompareBytes compare(stored);
  Utf8Sink<CompareBytes> out(compare);
  WriteDocument(out, tracking_id, login, sessions);
  return compare.SameWhole();
}

}  // namespace kiv
