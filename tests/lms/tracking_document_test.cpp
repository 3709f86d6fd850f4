#include <gtest/gtest.h>

#include "lms/lms_api.h"
#include "lms/lms_testing.h"
#include "lms/session_tracking.h"
#include "lms/stored_text.h"
#include "support/xml_document.h"

namespace kiv {
namespace {

using testing::PinnedDate;
using testing::ThreeScoCourse;

// The record lines of a SCO written with indent J, as the tracking document lays them out.
std::u16string Record(std::u16string_view j, std::u16string_view id, std::u16string_view date,
                      std::u16string_view location, std::u16string_view status,
                      std::u16string_view score, std::u16string_view time,
                      std::u16string_view suspend, std::u16string_view title,
                      std::u16string_view mastery) {
  std::u16string t(j);
  std::u16string out;
  out += t + u"<sco id=\"" + std::u16string(id) + u"\" date=\"" + std::u16string(date) + u"\">\r\n";
  out += t + u"\t<cmi>\r\n";
  out += t + u"\t\t<lesson_location><![CDATA[" + std::u16string(location) +
         u"]]></lesson_location>\r\n";
  out += t + u"\t\t<lesson_status><![CDATA[" + std::u16string(status) + u"]]></lesson_status>\r\n";
  out += t + u"\t\t<score><![CDATA[" + std::u16string(score) + u"]]></score>\r\n";
  out += t + u"\t\t<session_time><![CDATA[" + std::u16string(time) + u"]]></session_time>\r\n";
  out += t + u"\t\t<suspend_data><![CDATA[" + std::u16string(suspend) + u"]]></suspend_data>\r\n";
  out += t + u"\t</cmi>\r\n";
  out += t + u"\t<manifest>\r\n";
  out += t + u"\t\t<title><![CDATA[" + std::u16string(title) + u"]]></title>\r\n";
  out += t + u"\t\t<mastery_score><![CDATA[" + std::u16string(mastery) + u"]]></mastery_score>\r\n";
  out += t + u"\t</manifest>\r\n";
  out += t + u"</sco>\r\n";
  return out;
}

TEST(TrackingDocumentTest, NewSessionWithIndent) {
  PinnedDate pinned;
  auto course = ThreeScoCourse();
  TSessionTracking session(course.get());
  session.Id = 4;
  const std::u16string expected =
      u"\t\t\t<session id=\"4\" date=\"05/03/2024\">\r\n"
      u"\t\t\t\t<units>\r\n" +
      Record(u"\t\t\t\t\t", u"1", u"05/03/2024", u"1", u"not attempted", u"0", u"00:00:00", u"",
             u"Intro", u"0") +
      Record(u"\t\t\t\t\t", u"2", u"05/03/2024", u"1", u"not attempted", u"0", u"00:00:00", u"",
             u"%C9tape%202", u"80") +
      Record(u"\t\t\t\t\t", u"3", u"05/03/2024", u"1", u"not attempted", u"0", u"00:00:00", u"",
             u"Fin", u"0") +
      u"\t\t\t\t</units>\r\n"
      u"\t\t\t</session>\r\n";
  EXPECT_EQ(session.ToXml(u"\t\t\t"), expected);

  TParcours empty;
  TSessionTracking bare(&empty);
  EXPECT_EQ(bare.ToXml(u""),
            u"<session id=\"0\" date=\"05/03/2024\">\r\n\t<units>\r\n\t</units>\r\n</session>\r\n");
}

TEST(TrackingDocumentTest, WholeDocumentOfTwoSessions) {
  PinnedDate pinned;
  auto course = ThreeScoCourse();
  TLMSAPI api(course.get());
  api.TrackingId = u"course42";
  api.Login = u"marie";
  api.CurrentSCO = 2;
  api.LMSInitialize();
  api.LMSSetValue(u"lesson_status", u"incomplete");
  api.LMSSetValue(u"session_time", u"00:05:00");
  api.LMSInitialize();
  api.LMSSetValue(u"lesson_status", u"passed");
  api.LMSSetValue(u"score", u"85");
  api.LMSSetValue(u"suspend_data", u"page=4");

  const std::u16string J = u"\t\t\t\t\t";
  const std::u16string d = u"05/03/2024";
  const std::u16string expected =
      u"<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
      u"\r\n"
      u"<!-- Made with tavrel 250r019 -->\r\n"
      u"<trackings>\r\n"
      u"\t<tracking id=\"course42\" login=\"marie\">\r\n"
      u"\t\t<sessions>\r\n"
      u"\t\t\t<session id=\"1\" date=\"05/03/2024\">\r\n"
      u"\t\t\t\t<units>\r\n" +
      Record(J, u"1", d, u"1", u"not attempted", u"0", u"00:00:00", u"", u"Intro", u"0") +
      Record(J, u"2", d, u"1", u"incomplete", u"0", u"00:05:00", u"", u"%C9tape%202", u"80") +
      Record(J, u"3", d, u"1", u"not attempted", u"0", u"00:00:00", u"", u"Fin", u"0") +
      u"\t\t\t\t</units>\r\n"
      u"\t\t\t</session>\r\n"
      u"\t\t\t<session id=\"2\" date=\"05/03/2024\">\r\n"
      u"\t\t\t\t<units>\r\n" +
      Record(J, u"1", d, u"1", u"not attempted", u"0", u"00:00:00", u"", u"Intro", u"0") +
      Record(J, u"2", d, u"1", u"passed", u"85", u"00:00:00", u"page=4", u"%C9tape%202", u"80") +
      Record(J, u"3", d, u"1", u"not attempted", u"0", u"00:00:00", u"", u"Fin", u"0") +
      u"\t\t\t\t</units>\r\n"
      u"\t\t\t</session>\r\n"
      u"\t\t</sessions>\r\n"
      u"\t</tracking>\r\n"
      u"</trackings>\r\n";
  EXPECT_EQ(api.GetTrackingXml(), expected);
}

TEST(TrackingDocumentTest, EmptyTrackingText) {
  EXPECT_EQ(
      EmptyTrackingText(u"marie"),
      u"<!-- tracking vide pour \"marie\" -->\r\n<trackings>\r\n\t<tracking/>\r\n</trackings>");
  // The comment must end where it is meant to.
  EXPECT_EQ(
      EmptyTrackingText(u"a-->b"),
      u"<!-- tracking vide pour \"a- ->b\" -->\r\n<trackings>\r\n\t<tracking/>\r\n</trackings>");
}

TEST(TrackingDocumentTest, ReadsStoredRecordsByPosition) {
  PinnedDate pinned;
  auto course = ThreeScoCourse();
  // Two stored records for a course of three; ids, titles and scores of the store are ignored,
  // names are matched without regard to case, and a missing cmi element keeps its value.
  const std::string stored =
      "<session id=\"9\" date=\"01/01/2020\"><units>"
      "<sco id=\"7\" date=\"02/01/2020\"><cmi>"
      "<lesson_location><![CDATA[p3]]></lesson_location>"
      "<LESSON_STATUS><![CDATA[completed]]></LESSON_STATUS>"
      "<score><![CDATA[50]]></score><session_time><![CDATA[00:10:00]]></session_time>"
      "<suspend_data><![CDATA[s]]></suspend_data></cmi>"
      "<manifest><title><![CDATA[Other]]></title><mastery_score><![CDATA[99]]></mastery_score>"
      "</manifest></sco>"
      "<sco date=\"03/01/2020\"><cmi><score><![CDATA[10]]></score></cmi></sco>"
      "</units></session>";
  auto document = ParseStoredDocument(stored);
  TSessionTracking session(course.get());
  session.ReadFromNode(document->Root(), false);
  EXPECT_EQ(session.Date, u"01/01/2020");
  const TSCOTracking& first = *session.Units[0];
  EXPECT_EQ(first.Id, u"1");
  EXPECT_EQ(first.Date, u"02/01/2020");
  EXPECT_EQ(first.LessonLocation, u"p3");
  EXPECT_EQ(first.LessonStatus, u"completed");
  EXPECT_EQ(first.Score, u"50");
  EXPECT_EQ(first.SessionTime, u"00:10:00");
  EXPECT_EQ(first.SuspendData, u"s");
  EXPECT_EQ(first.SCO, course->SCO(0));
  const TSCOTracking& second = *session.Units[1];
  EXPECT_EQ(second.Id, u"2");
  EXPECT_EQ(second.Date, u"03/01/2020");
  EXPECT_EQ(second.Score, u"10");
  EXPECT_EQ(second.LessonLocation, u"1");
  EXPECT_EQ(second.LessonStatus, u"not attempted");
  const TSCOTracking& third = *session.Units[2];
  EXPECT_EQ(third.Date, u"05/03/2024");
  EXPECT_EQ(third.LessonStatus, u"not attempted");

  // With the reset flag the session time is not read.
  TSessionTracking reset(course.get());
  reset.ReadFromNode(document->Root(), true);
  EXPECT_EQ(reset.Units[0]->SessionTime, u"00:00:00");
  EXPECT_EQ(reset.Units[0]->Score, u"50");
}

}  // namespace
}  // namespace kiv
