// Sign-in answers with an opaque session token (header Set-Auth-Token and body "token"); that token is both the
// credential of the token exchange and the refresh token, and the exchange issues short-lived access tokens.
#include <algorithm>

#include "random_ids.h"
#include "replies.h"
#include "routes.h"
#include "text.h"

namespace qv::sim {
namespace {

void replyAuthError(httplib::Response& res, int status, const char* code, const char* message) {
    replyJson(res, status, {{"code", code}, {"message", message}});
}

std::string fullName(const Employee& employee) { return employee.firstName + " " + employee.lastName; }

}  // namespace

void addAuthRoutes(RoutesWithFaults& routes, SimContext& context) {
    routes.post("/api/v1/auth/sign-in/email", [&context](const httplib::Request& req, httplib::Response& res) {
        if (!hasJsonContentType(req)) {
            replyAuthError(res, 415, "UNSUPPORTED_MEDIA_TYPE", "Content-Type must be application/json");
            return;
        }
        const auto body = nlohmann::json::parse(req.body, nullptr, false);
        const std::string email = body.is_object() ? textField(body, "email") : "";
        const std::string password = body.is_object() ? textField(body, "password") : "";
        if (email.empty() || password.empty()) {
            replyAuthError(res, 400, "VALIDATION_ERROR", "Validation failed");
            return;
        }
        // Every employee with an e-mail signs in with the account's password, so that tests can change person.
        const auto& employees = context.seed.employees;
        const auto person = std::find_if(employees.begin(), employees.end(), [&](const Employee& candidate) {
            return !candidate.email.empty() && equalIgnoringCase(email, candidate.email);
        });
        if (person == employees.end() || !sameSecret(password, context.seed.account.password)) {
            replyAuthError(res, 401, "INVALID_EMAIL_OR_PASSWORD", "Invalid email or password");
            return;
        }
        const Employee& employee = *person;
        const std::string token = randomToken();
        {
            std::scoped_lock lock(context.world.mutex);
            context.world.sessions[token] = employee.uuid;
        }
        res.set_header("Set-Auth-Token", token);
        replyJson(res, 200,
                  {{"redirect", false},
                   {"token", token},
                   {"user",
                    {{"id", employee.uuid},
                     {"email", employee.email},
                     {"name", fullName(employee)},
                     {"emailVerified", true}}}});
    });

    routes.get("/api/v1/auth/token", [&context](const httplib::Request& req, httplib::Response& res) {
        const auto token = bearerToken(req);
        std::string employeeUuid;
        if (token) {
            std::scoped_lock lock(context.world.mutex);
            const auto session = context.world.sessions.find(*token);
            if (session != context.world.sessions.end()) employeeUuid = session->second;
        }
        if (employeeUuid.empty()) {
            replyAuthError(res, 401, "UNAUTHORIZED", token ? "Invalid or expired session" : "Missing bearer token");
            return;
        }
        const Employee& employee = *context.seed.employee(employeeUuid);
        const auto issuedAt = context.nowUnixSeconds();
        const std::string accessToken = context.signer.sign({
            {"sub", employee.uuid},
            {"email", employee.email},
            {"name", fullName(employee)},
            {"employee_uuid", employee.uuid},
            {"company_uuid", context.seed.company.uuid},
            {"branch_uuid", context.seed.branch.uuid},
            {"iat", issuedAt},
            {"exp", issuedAt + context.config.tokenLifetime.count()},
        });
        replyJson(res, 200, {{"token", accessToken}});
    });
}

}  // namespace qv::sim
