#pragma once
// The storing half of the sign-in floor that keeps the contacts: SQLite's C API alone (no project
// code) writing them into a `users` table of the client's cache database's shape, with the
// client's journal mode and synchronous setting. Failures throw std::runtime_error.
#include <cstddef>
#include <string>
#include <vector>

#include "signin_floor.h"

namespace bench {

// Makes a new file at `path` holding an empty `users` table.
void CreateContactsStore(const std::string& path);

// Writes the contacts into the file's `users` table in one transaction, one prepared insert run
// once a row (a stored row of the same uid is updated where its status or enabled flag differs).
// With `compare`, every stored row is read first and only the contacts whose stored status differs,
// or which have no row, are written. Returns the rows inserted or changed.
std::size_t StoreContacts(const std::string& path, const std::vector<Contact>& contacts,
                          bool compare);

}  // namespace bench
