// Folders of the user that the program's dialogs open in.
#pragma once

#include <glib.h>

#include <string>

namespace belmora::host::gtk {

// The user's documents folder while it exists, else the home folder.
inline std::string documentsFolder() {
    const char* documents = g_get_user_special_dir(G_USER_DIRECTORY_DOCUMENTS);
    return documents != nullptr && g_file_test(documents, G_FILE_TEST_IS_DIR) ? documents : g_get_home_dir();
}

}  // namespace belmora::host::gtk
