#include "lms/users.h"

#include <gtest/gtest.h>

#include "lms/lms_testing.h"
#include "support/xml_document.h"

namespace kiv {
namespace {

using testing::PinnedDate;
using testing::ScopedEnv;

TEST(UsersTest, EmptyStoreDocument) {
  TUsers users;
  EXPECT_EQ(users.ToXml(u"\t"),
            u"<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
            u"<!-- Utilisateur du cdrom : cd_id-->\r\n"
            u"<users cdrom_id=\"cd_id\">\r\n"
            u"</users>");
}

TEST(UsersTest, DocumentWithTwoUsers) {
  TUsers users;
  users.CdromId = u"course42";
  users.AddUser(u"marie", u"secret", u"01/02/2024");
  users.AddUser(u"jean", u"x", u"02/02/2024");
  EXPECT_EQ(users.ToXml(u"\t"),
            u"<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
            u"<!-- Utilisateur du cdrom : course42-->\r\n"
            u"<users cdrom_id=\"course42\">\r\n"
            u"\t<user login=\"marie\" password=\"secret\" date=\"01/02/2024\" />\r\n"
            u"\t<user login=\"jean\" password=\"x\" date=\"02/02/2024\" />\r\n"
            u"</users>");
  EXPECT_EQ(users.Logins(), (TextList{u"marie", u"jean"}));
}

TEST(UsersTest, AddUserNeedsLoginAndPasswordAndAllowsDuplicates) {
  PinnedDate pinned;
  ScopedEnv dotted("KIV_DATE_FORMAT", "%d.%m.%Y");
  TUsers users;
  users.AddUser(u"marie", u"", u"");
  users.AddUser(u"", u"pw", u"");
  EXPECT_TRUE(users.UserList.empty());
  users.AddUser(u"marie", u"a", u"");
  users.AddUser(u"marie", u"b", u"x");
  ASSERT_EQ(users.UserList.size(), 2u);
  // An empty date is today as dd/mm/yyyy with the system's separator.
  EXPECT_EQ(users.UserList[0]->Date, u"05.03.2024");
  EXPECT_EQ(users.UserList[1]->Date, u"x");
}

TEST(UsersTest, LoadFromXmlAppendsAndKeepsCdromId) {
  PinnedDate pinned;
  TUsers users;
  users.CdromId = u"mine";
  users.AddUser(u"first", u"1", u"d");
  users.LoadFromXml(
      u"<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<!-- c -->\r\n<users cdrom_id=\"other\">"
      u"<user login=\"a\" password=\"p\" date=\"\" />"
      u"<user login=\"nopassword\" date=\"d\" />"
      u"<user password=\"p\" login=\"b&amp;c\" date=\"d2\"/>"
      u"</users>");
  ASSERT_EQ(users.UserList.size(), 3u);
  EXPECT_EQ(users.UserList[1]->Login, u"a");
  EXPECT_EQ(users.UserList[1]->Date, u"05/03/2024");
  EXPECT_EQ(users.UserList[2]->Login, u"b&c");
  EXPECT_EQ(users.CdromId, u"mine");

  EXPECT_THROW(users.LoadFromXml(u"<users><user login=\"z\" password=\"p\"></users>"), XmlError);
  EXPECT_EQ(users.UserList.size(), 3u);
}

}  // namespace
}  // namespace kiv
