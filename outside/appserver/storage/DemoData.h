#pragma once
// The demo data a new, empty database starts with: one company, three users
// with different rights, document types, employees, warehouses, items,
// suppliers, open arrivals awaiting inspection, the quality settings,
// inspection items and plans, defect reasons, system values, the coded
// message texts and two stored inspection documents: enough to find, add,
// save and confirm a real inspection document.
//
//   InsertDemoData(db);   // into a database that has the schema and nothing else

#include "outside/appserver/storage/Password.h"
#include "outside/appserver/storage/Storage.h"

#include <string>
#include <vector>

namespace appserver {

struct DemoOptions {
    // Iterations of the demo users' password hashes (tests use fewer).
    int PasswordIterations = kPasswordIterations;
    // A second company beside the first, with its own users and documents
    // (one of them numbered like one of the first company's), for checking
    // that the companies stay apart. The first company is the same either way.
    bool SecondCompany = false;
};

// The demo logins. They exist only in the demo data of a new database and
// are meant to be changed by a site that keeps it; no code path accepts them
// other than through the stored hashes.
struct DemoAccount {
    std::string UserID;
    std::string Password;
    std::string Role; // what the rights of the account allow
};
const std::vector<DemoAccount>& DemoAccounts();

inline constexpr const char* kDemoCompany = "DEMO";
inline constexpr const char* kSecondDemoCompany = "DEMO2";
// The logins of the second company (DemoOptions::SecondCompany).
const std::vector<DemoAccount>& SecondDemoAccounts();
inline constexpr const char* kDemoProgram = "KWAT27";

void InsertDemoData(Storage& db, const DemoOptions& options = {});

} // namespace appserver
