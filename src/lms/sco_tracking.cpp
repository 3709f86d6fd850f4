#include "lms/sco_tracking.h"

#include "course/parcours.h"
#include "lms/stored_text.h"
#include "platform/codepage.h"
#include "platform/locale_settings.h"
#include "support/text_functions.h"
#include "support/xml_attributes.h"
#include "support/xml_document.h"
#include "support/xml_entities.h"
#include "support/xml_names.h"

namespace kiv {

std::u16string CurrentShortDate() {
  return AnsiToWide(FormatShortDate(Today()));
}

TSCOTracking::TSCOTracking(const TSCO* sco) : TSCOTracking(sco, CurrentShortDate()) {}

TSCOTracking::TSCOTracking(const TSCO* sco, std::u16string date)
    : Date(std::move(date)), SCO(sco) {}

namespace {

constexpr std::string_view kCmiNames[] = {"lesson_location", "lesson_status", "score",
                                          "session_time", "suspend_data"};
constexpr int kCmiCount = 5;

// One walk in document order below the element finds, for each name, the node that FindNode
// would find: the first in depth-first order whose name matches without regard to case.
void FindCmiNodes(const TXmlNode& node, const TXmlNode* (&found)[kCmiCount], int& missing) {
  for (int i = 0; i < node.ChildCount() && missing > 0; ++i) {
    const TXmlNode* child = node.Child(i);
    for (int k = 0; k < kCmiCount; ++k) {
      if (!found[k] && SameXmlName(child->Name(), kCmiNames[k], true)) {
        found[k] = child;
        --missing;
      }
    }
    if (child->ChildCount() > 0) FindCmiNodes(*child, found, missing);
  }
}

// Sets field to the UTF-16 form of a UTF-8 value of a stored document, reusing its room: the
// module's Utf8ToWide, with the value decoded first when it holds a reference.
void AssignStoredValue(std::u16string& field, std::string_view raw) {
  if (raw.find('&') != std::string_view::npos) {
    AssignUtf8ToWide(field, DecodeXmlEntities(raw, true));
  } else {
    AssignUtf8ToWide(field, raw);
  }
}

// NodeText of a node of a stored document (Utf8Mode), into field.
void AssignStoredText(std::u16string& field, const TXmlNode& node) {
  const TXmlNode* holder = node.Child(0) ? node.Child(0) : &node;
  if (!holder->Document()->Utf8Mode) {
    field = NodeText(node);
  } else {
    AssignStoredValue(field, holder->Value());
  }
}

// AttributeByName of "date" into field; a plainly quoted value is taken without copies.
void AssignDate(std::u16string& field, const TXmlNode& element) {
  for (int i = 0; i < element.AttributeCount(); ++i) {
    const std::string_view entry = element.AttributeEntry(i);
    if (!SameXmlName(XmlEntryName(entry), "date", true)) continue;
    const std::string_view value = XmlEntryValue(entry);
    if (element.Document()->Utf8Mode && value.size() >= 2 && value.front() == '"' &&
        value.find('"', 1) == value.size() - 1) {
      AssignStoredValue(field, value.substr(1, value.size() - 2));
    } else {
      AssignUtf8ToWide(field, element.AttributeByName("date"));
    }
    return;
  }
  field.clear();
}

}  // namespace

void TSCOTracking::ReadFromNode(const TXmlNode* element, bool reset) {
  if (!element) return;
  AssignDate(Date, *element);
  const TXmlNode* found[kCmiCount] = {};
  int missing = kCmiCount;
  FindCmiNodes(*element, found, missing);
  std::u16string* const fields[kCmiCount] = {&LessonLocation, &LessonStatus, &Score, &SessionTime,
                                             &SuspendData};
  for (int k = 0; k < kCmiCount; ++k) {
    // A stored record without the element keeps the field, as a record without a stored
    // counterpart does.
    if (found[k]) AssignStoredText(*fields[k], *found[k]);
  }
  if (reset) SessionTime = u"00:00:00";
}

std::u16string TSCOTracking::ToXml(std::u16string_view indent) const {
  std::u16string out;
  AppendXml(out, indent);
  return out;
}

}  // namespace kiv
