// SPDX-License-Identifier: MIT
#include "postgres_database.h"

#include <cstdlib>
#include <libpq-fe.h>
#include <random>
#include <stdexcept>
#include <unistd.h>

namespace thrumlet::server {
namespace {

// Gives a test its own PostgreSQL database and runs SQL in it through libpq. Each call to run
// opens a connection, executes the SQL, closes the connection and returns the first column of the
// first row, or an empty string without rows. The constructor and destructor create and drop the
// database through the admin URL, while execute and scalar use the new database's URL.
std::string run(const std::string& url, const std::string& sql) {
    PGconn* connection = PQconnectdb(url.c_str());
    if (PQstatus(connection) != CONNECTION_OK) {
        // Copied first, because PQfinish frees the message.
        const std::string error = PQerrorMessage(connection);
        PQfinish(connection);
        throw std::runtime_error("cannot connect: " + error);
    }
    PGresult* result = PQexec(connection, sql.c_str());
    const auto status = PQresultStatus(result);
    std::string value;
    if (status == PGRES_TUPLES_OK && PQntuples(result) > 0)
        value = PQgetvalue(result, 0, 0);
    // Copied before PQclear frees it; the throw comes after both clean-up calls, so a failure
    // leaks nothing.
    const std::string error = PQresultErrorMessage(result);
    PQclear(result);
    PQfinish(connection);
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)
        throw std::runtime_error(sql + ": " + error);
    return value;
}

} // namespace

bool servicesRequired() {
    const char* required = std::getenv("THRUMLET_TEST_SERVICES_REQUIRED");
    return required != nullptr && std::string(required) == "1";
}

PostgresDatabase::PostgresDatabase() {
    const char* admin = std::getenv("THRUMLET_TEST_PG_URL");
    if (admin == nullptr || *admin == '\0')
        return;
    adminUrl_ = admin;
    std::random_device random;
    // The process id and a random number keep test processes running side by side from choosing
    // the same name.
    name_ = "thrumlet_test_" + std::to_string(::getpid()) + "_" + std::to_string(random());
    run(adminUrl_, "create database " + name_);
    url_ = adminUrl_.substr(0, adminUrl_.rfind('/') + 1) + name_;
}

PostgresDatabase::~PostgresDatabase() {
    if (name_.empty())
        return;
    try {
        // Goes through the admin URL because PostgreSQL refuses to drop the database a session is
        // connected to; force ends other sessions still in it.
        run(adminUrl_, "drop database if exists " + name_ + " with (force)");
    } catch (const std::exception&) {
        // A database left behind dies with the throw-away cluster.
    }
}

void PostgresDatabase::execute(const std::string& sql) const {
    run(url_, sql);
}

std::string PostgresDatabase::scalar(const std::string& sql) const {
    return run(url_, sql);
}

} // namespace thrumlet::server
