/*
 * Turns an exception from a teacher's work into the German text shown for it. The kinds are tried
 * from the most specific to the most general, and the first match decides both the wording and
 * whether the text may say that nothing was stored. With writes false that sentence is empty, so
 * reading work gets the plain message.
 */
#include "admin/AdminMessages.h"

#include "admin/AdminError.h"
#include "admin/AdminSettings.h"
#include "core/ConfigReader.h"
#include "errors/ErrorText.h"
#include "store/DbError.h"

QString adminErrorText(const std::exception& error, const QString& configPath, bool writes)
{
    const QString nothingStored =
        writes ? QStringLiteral("\nEs wurde nichts gespeichert.") : QString();
    if (auto rejected = dynamic_cast<const InputRejected*>(&error))
        return rejected->problems().join(u'\n') + nothingStored;
    if (dynamic_cast<const ConfigInvalid*>(&error))
        return standardErrorText(error);
    // Has to stay ahead of the DbError test, whose branch would add that nothing was stored.
    if (dynamic_cast<const DbCommitUnknownError*>(&error)) {
        // Perhaps stored: never "nothing stored", and nothing made for it is thrown away.
        return standardErrorText(error) +
               (writes ? QStringLiteral("\nOb die Änderung gespeichert ist, zeigt die Liste, "
                                        "wenn sie neu gelesen wird; Zugangskarten werden "
                                        "aufbewahrt.")
                       : QString());
    }
    if (auto db = dynamic_cast<const DbError*>(&error)) {
        if (db->sqlState() == "42501")
            return missingRightsText(configPath, db->message()) + nothingStored;
        return standardErrorText(error) + nothingStored;
    }
    // An error of another kind gets no statement about storage, even when writes is set.
    return standardErrorText(error);
}
