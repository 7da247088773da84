// The library start's registrations of the item forms: the component
// patterns of the form and of the empty form, the client item classes and
// the four item types ("task", "event", "event_norecur", "user").
#pragma once

void RegisterItemForms();
