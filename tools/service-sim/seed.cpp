#include "seed.h"

#include <fmt/format.h>

#include <algorithm>

#include "core/base64.h"

namespace qv::sim {

std::string initialsAvatar(const std::string& firstName, const std::string& lastName, const std::string& colour) {
    const std::string initials = firstName.substr(0, 1) + lastName.substr(0, 1);
    const std::string svg = fmt::format(
        "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"96\" height=\"96\" viewBox=\"0 0 96 96\">"
        "<circle cx=\"48\" cy=\"48\" r=\"48\" fill=\"{}\"/>"
        "<text x=\"48\" y=\"60\" font-family=\"sans-serif\" font-size=\"36\" fill=\"#ffffff\" "
        "text-anchor=\"middle\">{}</text></svg>",
        colour, initials);
    return "data:image/svg+xml;base64," + base64::encode(svg);
}

const Employee* Seed::employee(const std::string& uuid) const {
    const auto found =
        std::find_if(employees.begin(), employees.end(), [&](const Employee& e) { return e.uuid == uuid; });
    return found == employees.end() ? nullptr : &*found;
}

const Department* Seed::department(const std::string& uuid) const {
    const auto found =
        std::find_if(departments.begin(), departments.end(), [&](const Department& d) { return d.uuid == uuid; });
    return found == departments.end() ? nullptr : &*found;
}

Seed makeSeed(std::string accountEmail, std::string accountPassword) {
    Seed seed;
    seed.company = {"6f1c2a9e-3b47-4d8a-9c15-2e7b80d4a1f3", "Northwind Logistics"};
    seed.branch = {"b3e9d0c4-71a2-4f6e-8d35-9a0c6b2e5f17",
                   "QV7K2M",
                   "Head Office",
                   "Alexanderplatz 1, 10178 Berlin",
                   "Europe/Berlin",
                   true,
                   8 * 60};
    seed.departments = {
        {"d1a4c7e0-2b5f-4a98-b3c6-0e9f8d7a6b51", "Engineering"},
        {"d2b5d8f1-3c60-4ba9-84d7-1fa09e8b7c62", "Operations"},
    };
    struct Person {
        const char *uuid, *code, *first, *last, *email, *phone, *gender, *joined, *designation, *colour;
        int department, minutesAtWork;
    };
    const Person people[] = {
        {"e7c1a2b3-4d5e-4f60-8a71-b2c3d4e5f601", "NW-0001", "Alice", "Moreau", "", "+49 30 1234 5601", "Female",
         "2023-04-03", "Software Engineer", "#6366f1", 0, 0},
        {"e7c1a2b3-4d5e-4f60-8a71-b2c3d4e5f602", "NW-0002", "Ben", "Okafor", "ben.okafor@northwind.example",
         "+49 30 1234 5602", "Male", "2021-09-13", "operations manager", "#0ea5e9", 1, 95},
        {"e7c1a2b3-4d5e-4f60-8a71-b2c3d4e5f603", "NW-0003", "Chloé", "Tanaka", "chloe.tanaka@northwind.example",
         "+49 30 1234 5603", "Female", "2024-01-08", "Customer Support Specialist", "#f59e0b", 1, 40},
        {"e7c1a2b3-4d5e-4f60-8a71-b2c3d4e5f604", "NW-0004", "Daniel", "Weiss", "daniel.weiss@northwind.example",
         "+49 30 1234 5604", "Male", "2022-06-20", "Accountant", "#10b981", 1, 0},
    };
    for (const Person& p : people) {
        seed.employees.push_back({p.uuid, p.code, p.first, p.last, p.email, p.phone, p.gender, p.joined, p.designation,
                                  seed.departments[p.department].uuid, initialsAvatar(p.first, p.last, p.colour),
                                  p.minutesAtWork});
    }
    seed.employees.front().email = accountEmail;
    seed.account = {std::move(accountEmail), std::move(accountPassword), seed.employees.front().uuid};
    seed.place = {"203.0.113.24", "Mitte", "Berlin", "Berlin", "Germany", "DE", "10178", "52.5219", "13.4132"};
    return seed;
}

}  // namespace qv::sim
