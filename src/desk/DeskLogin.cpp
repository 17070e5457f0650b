/*
 * Resolves the settings path once and opens a new connection from it on each call.
 */
#include "desk/DeskLogin.h"

#include "admin/AdminSettings.h"
#include "store/Database.h"

DeskLogin::DeskLogin(const QString& given) : m_path(adminConfigPath(given)) {}

std::unique_ptr<Database> DeskLogin::open() const
{
    return openAdminDatabase(m_path);
}
