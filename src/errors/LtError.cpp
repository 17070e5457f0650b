/*
 * Gives the base class the message too, so what() returns it.
 */
#include "errors/LtError.h"

LtError::LtError(const QString& message, const QString& inner)
    : std::runtime_error(message.toStdString()), m_message(message), m_inner(inner)
{
}
