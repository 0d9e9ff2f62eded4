// Seeded random dialogues, in four parts: the generator, the texts a
// dialogue is made of, the reading rules the models predict with, and the
// runner that checks many seeds.
#pragma once

#include "dialogue_text.hpp"
#include "random_cases.hpp"
#include "reading_model.hpp"
#include "rng.hpp"
