// Logging in and out of a server, the password check for all access, and the access choice
// shared by the server selection window and the access window of a server switch.
#pragma once

class RequestQueue;
class UI_WINDOW_OBJECT;

// The typed password (at most 31 characters are sent) against the system's password file,
// through PCMD_CHECK_PASSWORD on adapter 0. True when it matches. Every copy is wiped.
bool PasswordAccepted(const char* password);

// REQ_LOGIN on `queue` with a copy of the server name, waited for; ViewOnlyMode says which
// access is asked for. True when the session is open (LoggedIn).
bool LogIn(RequestQueue* queue, const char* serverName);
// REQ_LOGOUT, waited for; its status is not looked at.
void LogOut(RequestQueue* queue);

// The access choice of a selection window: ACCESS_ALL_ACCESS or ACCESS_VIEW_ONLY selected,
// STR_PASSWD available only with all access; the three are redrawn.
void ShowAccessChoice(UI_WINDOW_OBJECT* window, bool allAccess);
// The text of STR_PASSWD (at most 31 characters) into `password` (32 bytes); the field is
// wiped. An empty password when the window has none.
void TakePassword(UI_WINDOW_OBJECT* window, char* password);
