/*
 * Ties a listener's life to its link: attached when made, detached on destruction.
 */
#include "core/dataview/TwJobCompletionListener.h"

TwJobCompletionListener::TwJobCompletionListener() : link_(std::make_shared<TwJobCompletionLink>(this)) {}

TwJobCompletionListener::~TwJobCompletionListener() { DetachJobs(); }
