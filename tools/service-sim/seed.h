// The one company the simulator plays: its branch, departments, employees, sign-in account and the place the
// location services report. Fixed identifiers keep demos and tests reproducible.
#pragma once

#include <string>
#include <vector>

namespace qv::sim {

struct Company {
    std::string uuid, name;
};

struct Branch {
    std::string uuid, code, name, location, timezone;
    bool faceLivenessCheckEnabled = true;
    int shiftStartMinutesUtc = 0;  // minutes after midnight UTC; a clock-in later than this plus grace is late
};

struct Department {
    std::string uuid, name;
};

struct Employee {
    std::string uuid, code, firstName, lastName, email, phone, gender, joiningDate, designation, departmentUuid, avatar;
    int minutesAtWorkAtStart = 0;  // > 0: the employee clocked in this many minutes before the simulator started
};

struct Account {
    std::string email, password, employeeUuid;
};

struct Place {
    std::string ip, suburb, city, region, country, countryCode, postcode, latitude, longitude;
};

struct Seed {
    Company company;
    Branch branch;
    std::vector<Department> departments;
    std::vector<Employee> employees;
    Account account;
    Place place;

    const Employee* employee(const std::string& uuid) const;
    const Department* department(const std::string& uuid) const;
};

// The seed, with the sign-in account's e-mail and password taken from the given values.
Seed makeSeed(std::string accountEmail, std::string accountPassword);

// A small SVG portrait with the initials on a coloured disc, as a data URL.
std::string initialsAvatar(const std::string& firstName, const std::string& lastName, const std::string& colour);

}  // namespace qv::sim
