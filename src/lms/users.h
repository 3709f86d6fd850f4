#pragma once
// The user store: the learners known for a course (login, password in clear, date added), read
// from and written as the users document. Logins are not unique and are never looked up here.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "support/text_functions.h"

namespace kiv {

class TXmlDocument;

class TUser {
 public:
  // An empty date is replaced by today's date as dd/mm/yyyy with the system's date separator.
  TUser(std::u16string login, std::u16string password, std::u16string date);

  // The user's line without its line end: indent, then
  // <user login="..." password="..." date="..." />
  std::u16string ToXml(std::u16string_view indent) const;

  std::u16string NodeName = u"user";
  std::u16string Login;
  std::u16string Password;
  std::u16string Date;
};

class TUsers {
 public:
  TUsers();
  ~TUsers();

  // Appends a user; nothing happens when the login or the password is empty.
  void AddUser(std::u16string login, std::u16string password, std::u16string date);

  // Appends the users of a users document (each child of the root with a login and a password).
  // XmlError, naming what the reader found, when the text does not parse; no user is then added.
  void LoadFromXml(std::u16string_view text);
  // The same for a stored document's bytes: UTF-8, or Windows-1252 when they are not valid UTF-8.
  void LoadFromStored(std::string_view bytes);

  // The users document: declaration, comment with CdromId, root with cdrom_id, one line per user
  // starting with indent, and the end tag; CR LF after every line but the last.
  std::u16string ToXml(std::u16string_view indent) const;

  // The logins in list order.
  TextList Logins() const;
  void Clear();

  std::vector<std::unique_ptr<TUser>> UserList;
  std::u16string CdromId = u"cd_id";
  std::unique_ptr<TXmlDocument> LoadedDocument;
  std::u16string RootName = u"users";
};

}  // namespace kiv
