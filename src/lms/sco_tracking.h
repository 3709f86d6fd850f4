#pragma once
// One SCO's tracking record in one session: the five SCORM data elements the SCO sets, and the
// date on which the record was created.
#include <string>
#include <string_view>

namespace kiv {

class TSCO;
class TXmlNode;

// Today's date in the user's short date format (KIV_TODAY and KIV_DATE_FORMAT pin it).
std::u16string CurrentShortDate();

class TSCOTracking {
 public:
  // A record with the creation values; the date is today's unless one is given (a session
  // creating many records passes its own, read once).
  explicit TSCOTracking(const TSCO* sco);
  TSCOTracking(const TSCO* sco, std::u16string date);

  // Fills the record from a stored "sco" element: its date attribute and the five cmi elements,
  // found anywhere below it without regard to case. A missing cmi element keeps the field's
  // current value; with reset on, SessionTime becomes "00:00:00" instead of being read. The id,
  // title and mastery score are not read. Nothing happens for a null element.
  void ReadFromNode(const TXmlNode* element, bool reset);

  // The "sco" element as text, each line starting with indent and ending with CR LF. Values are
  // written so that the reader gives them back unchanged (raw where that already holds).
  std::u16string ToXml(std::u16string_view indent) const;
  void AppendXml(std::u16string& out, std::u16string_view indent) const;

  std::u16string Id;  // "1", "2", ... once added to a session
  std::u16string Date;
  std::u16string LessonLocation = u"1";
  std::u16string LessonStatus = u"not attempted";
  std::u16string Score = u"0";
  std::u16string SessionTime = u"00:00:00";
  std::u16string SuspendData;
  const TSCO* SCO = nullptr;  // not owned
};

}  // namespace kiv
