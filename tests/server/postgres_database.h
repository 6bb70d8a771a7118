// SPDX-License-Identifier: MIT
#pragma once
#include <string>

namespace thrumlet::server {

// A database of its own for one test, on the cluster named by THRUMLET_TEST_PG_URL; dropped
// when the object goes. url() is empty when no cluster is configured.
class PostgresDatabase {
public:
    PostgresDatabase();
    ~PostgresDatabase();
    PostgresDatabase(const PostgresDatabase&) = delete;
    PostgresDatabase& operator=(const PostgresDatabase&) = delete;

    const std::string& url() const { return url_; }
    // Runs SQL as the cluster's superuser inside this database; throws on failure.
    void execute(const std::string& sql) const;
    std::string scalar(const std::string& sql) const;

private:
    std::string adminUrl_;
    std::string name_;
    std::string url_;
};

// Whether a test that cannot reach its service must fail rather than skip.
bool servicesRequired();

} // namespace thrumlet::server
