#pragma once
// The inspector's walk through the inspection form with real keys and
// clicks, played by the scripted user: a new document on an arrival line
// chosen with F2, the items made on entering the body, results on the three
// body pages, a defect reason, the save, the confirm, a re-inspection copy
// saved (where the company makes re-inspections as copies) and the query
// that reads both back. The tests and the host's scripted run play the same
// walk.
//
//   PlayInspectorWalk(form, [](const std::string& step, const std::string& failure) { ... });

#include <functional>
#include <string>

class TfrmKWAT27;

// Called after each step with its name; Failure is empty when the step went
// as the walk expects, otherwise it says what went wrong and the walk stops.
using TInspectorWalkStep = std::function<void(const std::string& Step, const std::string& Failure)>;

// Plays the walk on the shown form; false when a step failed, after the
// document the failed step left half done is dropped (the form can close
// without a question). The form's scripted user is reset first.
bool PlayInspectorWalk(TfrmKWAT27* Form, const TInspectorWalkStep& OnStep);
