/*
 * Owns one prepared SQLite statement and turns SQLite's codes and pointers into its own types and
 * copies. A caller binds values, steps, reads columns while the last step gave a Row, and resets
 * before binding again. Binding, stepping and resetting accept an empty wrapper; the column
 * readers pass the pointer straight on, so they need a valid statement standing on a row.
 */
#include "platform/sqlite/SqliteStatement.h"

#include <sqlite3.h>

namespace tirel::platform {

void SqliteStatement::Finalize::operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }

SqliteStatement::SqliteStatement(sqlite3_stmt* statement) : statement_(statement) {}

bool SqliteStatement::bindText(int index, std::string_view text) {
    if (!statement_) return false;
    // A null pointer would bind SQL NULL, not the empty text.
    const char* data = text.empty() ? "" : text.data();
    // SQLITE_TRANSIENT makes SQLite copy the text, so the caller's buffer may go at once; the
    // explicit size allows a view without a terminator.
    return sqlite3_bind_text64(statement_.get(), index, data, text.size(), SQLITE_TRANSIENT, SQLITE_UTF8) ==
           SQLITE_OK;
}

// Parameters count from 1, as in ?1, whereas columns count from 0.
bool SqliteStatement::bindInteger(int index, int64_t value) {
    return statement_ && sqlite3_bind_int64(statement_.get(), index, value) == SQLITE_OK;
}

bool SqliteStatement::bindReal(int index, double value) {
    return statement_ && sqlite3_bind_double(statement_.get(), index, value) == SQLITE_OK;
}

bool SqliteStatement::bindBytes(int index, const std::vector<uint8_t>& bytes) {
    if (!statement_) return false;
    // Empty bytes through sqlite3_bind_blob would become SQL NULL; a zero-length blob stays bytes.
    if (bytes.empty()) return sqlite3_bind_zeroblob(statement_.get(), index, 0) == SQLITE_OK;
    return sqlite3_bind_blob64(statement_.get(), index, bytes.data(), bytes.size(), SQLITE_TRANSIENT) == SQLITE_OK;
}

SqliteStatement::Step SqliteStatement::step() {
    if (!statement_) return Step::Failed;
    switch (sqlite3_step(statement_.get())) {
        case SQLITE_ROW:
            return Step::Row;
        case SQLITE_DONE:
            return Step::Done;
        // A busy database or a broken constraint ends up here too; the connection's lastError()
        // has the reason.
        default:
            return Step::Failed;
    }
}

void SqliteStatement::reset() {
    if (!statement_) return;
    // The result is dropped because it only repeats the error of the last step, which step() has
    // already returned.
    sqlite3_reset(statement_.get());
    // A reset alone keeps the old values, so a parameter left unbound next time would silently
    // reuse one instead of being NULL.
    sqlite3_clear_bindings(statement_.get());
}

// Ask for the type before reading the value, since a converting read leaves SQLite's answer
// undefined.
SqliteStatement::Type SqliteStatement::columnType(int column) const {
    switch (sqlite3_column_type(statement_.get(), column)) {
        case SQLITE_INTEGER:
            return Type::Integer;
        case SQLITE_FLOAT:
            return Type::Real;
        case SQLITE_TEXT:
            return Type::Text;
        case SQLITE_BLOB:
            return Type::Bytes;
        default:
            return Type::Null;
    }
}

// SQLite converts other types: NULL reads as 0 and the text "12" as 12.
int64_t SqliteStatement::columnInteger(int column) const { return sqlite3_column_int64(statement_.get(), column); }

double SqliteStatement::columnReal(int column) const { return sqlite3_column_double(statement_.get(), column); }

std::string SqliteStatement::columnText(int column) const {
    const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(statement_.get(), column));
    int size = sqlite3_column_bytes(statement_.get(), column);  // after the text call, as SQLite asks
    // NULL and empty text both come back empty; columnType() tells them apart.
    if (!data || size <= 0) return {};
    return std::string(data, static_cast<size_t>(size));
}

std::vector<uint8_t> SqliteStatement::columnBytes(int column) const {
    // The pointer is SQLite's own and lasts only until the statement moves on, hence the copy
    // returned below.
    const auto* data = static_cast<const uint8_t*>(sqlite3_column_blob(statement_.get(), column));
    int size = sqlite3_column_bytes(statement_.get(), column);
    if (!data || size <= 0) return {};
    return std::vector<uint8_t>(data, data + size);
}

}  // namespace tirel::platform
