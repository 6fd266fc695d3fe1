#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3_stmt;

namespace tirel::platform {

// One compiled SQLite statement, finalised on destruction. Values only ever reach SQL through
// bind...(), never through the statement's text. Made by SqliteConnection::prepare(); must not
// outlive that connection. Move-only; one thread at a time.
class SqliteStatement {
public:
    enum class Step { Row, Done, Failed };
    enum class Type { Integer, Real, Text, Bytes, Null };

    // Resets the statement and clears its bindings when it goes out of scope, so that no
    // statement holds a read transaction open between uses.
    class Scope {
    public:
        explicit Scope(SqliteStatement& statement) : statement_(statement) {}
        ~Scope() { statement_.reset(); }
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        SqliteStatement& statement_;
    };

    SqliteStatement() = default;  // invalid
    explicit SqliteStatement(sqlite3_stmt* statement);

    bool isValid() const { return statement_ != nullptr; }

    // Parameters are numbered from 1. Each returns false when the value could not be bound.
    bool bindText(int index, std::string_view text);
    bool bindInteger(int index, int64_t value);
    bool bindReal(int index, double value);
    bool bindBytes(int index, const std::vector<uint8_t>& bytes);

    Step step();
    // Makes the statement ready to run again, with no parameters bound.
    void reset();

    // Columns of the current row, numbered from 0.
    Type columnType(int column) const;
    int64_t columnInteger(int column) const;
    double columnReal(int column) const;
    std::string columnText(int column) const;  // may hold any bytes, NUL included
    std::vector<uint8_t> columnBytes(int column) const;

private:
    struct Finalize {
        void operator()(sqlite3_stmt* statement) const;
    };
    std::unique_ptr<sqlite3_stmt, Finalize> statement_;
};

}  // namespace tirel::platform
