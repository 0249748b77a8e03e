#pragma once

namespace tarvel {
class User;
}

namespace tarvel::accounts {

class UserSettingsViewController;

// The "Sync Server" section of the Cloud Sync accounts' pages: whether their records stay on this computer (the
// default) or go to a CouchDB-protocol server, with its address, user name and password. Both accounts share the
// one account file, so the section reads the same on either page. "Check" asks the server for its version and,
// when it takes the password, keeps the address and user in the account file and the password in the keyring; a
// plain-http address of another machine is confirmed once first, remembered per address. The cloud engines take
// the change at their next sync. Thread: main.
void addSyncServerSection(UserSettingsViewController& page);

} // namespace tarvel::accounts
