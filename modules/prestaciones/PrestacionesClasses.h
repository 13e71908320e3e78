#pragma once

namespace prestaciones {

// Adds (or takes out) the module's classes in the brokers that are the process-wide ones now:
// adding, the entities (services, schedules, enrolments), then the windows, then the timetable;
// taking out, the timetable first, then the entities, then the windows.
void registerClasses(bool Register);

} // namespace prestaciones
