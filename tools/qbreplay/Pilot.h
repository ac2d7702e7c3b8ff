// SPDX-License-Identifier: MIT
// A player for long recordings: before every pass it looks at the world the
// way a careful human would (where every enemy bullet is, which enemy is about
// to fire and from where), tries a few hundred short button plans against the
// foreseen paths and holds the keys of the safest one. When it is safe it
// charges and fires at the thickest group of enemies.
//
// It only writes Allegro's key[] array, exactly as a keyboard would: the game
// scans it, hands the changes to the player and records them in its own log,
// so the recording it makes is an ordinary live game. Called by the replay
// runner's --record --pilot mode once per pass; it never changes game state,
// and it prints a line on stderr every 10000 frames and for every life lost.
#pragma once

#include "actors/PlayerMotion.h"

#include <array>
#include <vector>

class GmMain;
class TPlayer;
class TZakoRed;

class Pilot {
  public:
    // The seed varies the pilot's choices between equally good plans.
    explicit Pilot(unsigned seed) : noise_(seed * 2654435761u + 7u) {}

    // Sets key[] for the next pass from what the world shows now. Does
    // nothing (and lets every key go) while there is no player.
    void steer(const GmMain& main);

    // Plan length in frames.
    static constexpr int kHorizon = 48;

  private:
    struct Action {
        int dir;     // -1 left, 0 none, +1 right
        bool rise;   // hold the jump button (re-pressing when a rise has run out)
        bool hover;  // tap the jump button whenever the fall gets fast
        bool charge; // hold the fire button
    };
    struct Keys {
        bool left = false, right = false, jump = false, fire = false;
    };
    // Something that hurts: a bullet's position at frame `from` and its
    // motion per frame after that, until frame `until`.
    struct Threat {
        long long x, y, vx, vy;
        int from, until;
        // An enemy's shot not fired yet: its direction depends on where the
        // player is at frame from - 1, so it is settled per plan.
        bool aimed, sideways;
        long long carrierVx, carrierVy;
        double weight; // how likely it is to be there
    };
    struct Mover {
        long long x, y;
    };
    using Plan = std::array<Action, kHorizon>;

    // Whether the enemy can fire within the next frames (with a player in range).
    static bool shotWithin(const TZakoRed& enemy, int frames);
    void gatherThreats(const GmMain& main, const TPlayer& player);
    double weigh(const TPlayer& player, const Plan& plan, std::array<Mover, kHorizon + 1>& path);
    Keys keysFor(const Keys& held, int buttons, const PlayerMotion& motion, const Action& action);
    int applyKeys(const Keys& from, const Keys& to, int buttons, PlayerMotion& motion) const;
    void chooseAim(const GmMain& main, const TPlayer& player);
    // A line on stderr now and then: how full the task list is, and with what.
    void report(const GmMain& main, const TPlayer& player) const;

    std::vector<Threat> threats_;
    std::vector<Mover> enemiesAtEnd_;
    std::array<Mover, kHorizon + 1> baseline_{};
    bool haveBaseline_ = false;
    Plan lastPlan_{};
    Keys held_;
    bool aimUp_ = false, aimDown_ = false;
    bool wantShot_ = false;
    int lastHitTimer_ = 0;
    unsigned noise_;
    double shotWeight_ = 1.0;
    bool full_ = false; // the task list is at its ceiling
    double lastCost_ = 0;
};
