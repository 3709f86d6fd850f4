#pragma once
// One session of a learner: the date it was opened and one tracking record per SCO of the
// course, matched to the SCOs by position only.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "lms/sco_tracking.h"

namespace kiv {

class TParcours;
class TXmlDocument;
class TXmlNode;
using TXmlNodeList = std::vector<TXmlNode*>;

class TSessionTracking {
 public:
  // Today's date and one new record per SCO of the course, in course order. A null course
  // gives no records.
  explicit TSessionTracking(const TParcours* course);

  // Appends the record and sets its Id to the new count; a null record is ignored.
  void AddUnit(std::unique_ptr<TSCOTracking> unit);

  // Fills the session from a stored "session" element: its date, then record i from the i-th
  // element "sco" of its element "units". Stored records beyond the course's count are ignored;
  // records without a stored counterpart keep their values. The id attribute is not read.
  void ReadFromNode(const TXmlNode* element, bool reset);

  // The "session" element as text; lines start with indent and end with CR LF, records are
  // written with indent plus two TABs.
  std::u16string ToXml(std::u16string_view indent) const;
  void AppendXml(std::u16string& out, std::u16string_view indent) const;

  std::u16string Date;
  int32_t Id = 0;  // 1-based position in the runtime's sessions once added
  std::vector<std::unique_ptr<TSCOTracking>> Units;
  const TParcours* Course = nullptr;  // not owned
};

// The "session" elements of a stored tracking document: those of "sessions" in the root's
// "tracking" (names without regard to case; other nodes are passed over).
TXmlNodeList StoredSessions(const TXmlDocument& document);
// The "sco" elements of the "units" element of a stored session.
TXmlNodeList StoredRecords(const TXmlNode& session);

// The tracking document of a learner: declaration, comment, trackings/tracking/sessions with
// each session written with three TABs, CR LF after every line.
std::u16string TrackingDocument(std::u16string_view tracking_id, std::u16string_view login,
                                const std::vector<std::unique_ptr<TSessionTracking>>& sessions);

// The same document as UTF-8 bytes, as it is stored.
std::string TrackingDocumentUtf8(std::u16string_view tracking_id, std::u16string_view login,
                                 const std::vector<std::unique_ptr<TSessionTracking>>& sessions);
// Whether stored holds exactly those bytes; compared as they are written, without a copy.
bool TrackingDocumentIs(std::string_view stored, std::u16string_view tracking_id,
                        std::u16string_view login,
                        const std::vector<std::unique_ptr<TSessionTracking>>& sessions);

// The text given for a login with no stored tracking: a comment naming the login, then
// trackings with one empty tracking element; CR LF between lines, none after the last.
std::u16string EmptyTrackingText(std::u16string_view login);

}  // namespace kiv
