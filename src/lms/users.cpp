#include "lms/users.h"

#include <cstdio>

#include "lms/stored_text.h"
#include "platform/locale_settings.h"
#include "support/xml_document.h"

namespace kiv {
namespace {

// dd/mm/yyyy with the system's date separator in place of the slashes.
std::u16string TodayForUser() {
  const CalendarDate today = Today();
  char text[32];
  const char separator = DateSeparator();
  std::snprintf(text, sizeof text, "%02d%c%02d%c%04d", today.day, separator, today.month, separator,
                today.year);
  return Utf8ToWide(text);
}

}  // namespace

TUser::TUser(std::u16string login, std::u16string password, std::u16string date)
    : Login(std::move(login)), Password(std::move(password)), Date(std::move(date)) {
  if (Date.empty()) Date = TodayForUser();
}

std::u16string TUser::ToXml(std::u16string_view indent) const {
  std::u16string out(indent);
  out += u"<";
  out += NodeName;
  out += u" login=\"";
  out += AttributeText(Login);
  out += u"\" password=\"";
  out += AttributeText(Password);
  out += u"\" date=\"";
  out += AttributeText(Date);
  out += u"\" />";
  return out;
}

TUsers::TUsers() = default;
TUsers::~TUsers() = default;

void TUsers::AddUser(std::u16string login, std::u16string password, std::u16string date) {
  if (login.empty() || password.empty()) return;
  UserList.push_back(
      std::make_unique<TUser>(std::move(login), std::move(password), std::move(date)));
}

void TUsers::LoadFromXml(std::u16string_view text) {
  LoadFromStored(WideToUtf8(text));
}

void TUsers::LoadFromStored(std::string_view bytes) {
  // The document is kept even when it does not parse, as the reader left it.
  LoadedDocument = NewStoredDocument();
  ReadStoredBytes(*LoadedDocument, std::string(bytes));
  const TXmlNode* root = LoadedDocument->Root();
  for (int i = 0; i < root->ChildCount(); ++i) {
    const TXmlNode* child = root->Child(i);
    std::u16string date = Utf8ToWide(child->AttributeByName("date"));
    std::u16string password = Utf8ToWide(child->AttributeByName("password"));
    std::u16string login = Utf8ToWide(child->AttributeByName("login"));
    AddUser(std::move(login), std::move(password), std::move(date));
  }
}

std::u16string TUsers::ToXml(std::u16string_view indent) const {
  std::u16string out = u"<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n";
  out += u"<!-- Utilisateur du cdrom : ";
  out += CommentText(CdromId, true);
  out += u"-->\r\n<";
  out += RootName;
  out += u" cdrom_id=\"";
  out += AttributeText(CdromId);
  out += u"\">\r\n";
  for (const auto& user : UserList) {
    out += user->ToXml(indent);
    out += u"\r\n";
  }
  out += u"</";
  out += RootName;
  out += u">";
  return out;
}

TextList TUsers::Logins() const {
  TextList logins;
  logins.reserve(UserList.size());
  for (const auto& user : UserList) logins.push_back(user->Login);
  return logins;
}

void TUsers::Clear() {
  UserList.clear();
}

}  // namespace kiv
