// SPDX-License-Identifier: MIT
#include "Pilot.h"

#include "actors/TDBul.h"
#include "actors/TPlayer.h"
#include "actors/TZakoRed.h"
#include "core/GmMain.h"

#include <allegro.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <typeinfo>

namespace {
constexpr long long kPixel = 1 << 16;
constexpr long long kHitReach = 10 * kPixel; // player box 12 and bullet box 8, halved and summed
constexpr long long kMargin = 5 * kPixel;    // near misses cost a little: foresight is not exact
constexpr fixed kFullCharge = 1000 << 16;
constexpr fixed kChargePerFrame = 100 << 16;
constexpr fixed kEnemyShotSpeed = 3 << 16;
constexpr int kRiseFrames = 24;
constexpr fixed kHoverPress = 1 << 16; // falling at 1 px a frame or faster
// The hit state's timer value that makes the player solid again.
constexpr int kUntouchableUntil = 181;
constexpr int kMaterialiseFrames = 30;
// The enemy's push has a random part of 0..255 raw units; the middle one foresees best.
constexpr int kMeanRandom = 128;
// From about this frame of play on, an enemy comes every frame.
constexpr int kEnemiesEveryFrame = 89900;
constexpr int kReportEvery = 10000;
constexpr double kLowest = 28000;   // px; the field wraps at 32000
constexpr double kHighest = -31000; // px; positions end at -32768
constexpr double kHitCost = 1e6;
constexpr long long kPointBlank = 64 * kPixel;
constexpr double kCrowded = 1000; // a plan this costly passes bullets too closely
constexpr double kPi = 3.14159265358979323846;

long long absolute(long long v) {
    return v < 0 ? -v : v;
}

// Direction of flight of an arrow at a fixed-point angle, as the game moves it.
void flightStep(fixed angle, fixed speed, fixed carrierVx, fixed carrierVy, long long& vx,
                long long& vy) {
    vx = static_cast<long long>(fixmul(fixcos(angle), speed)) + carrierVx;
    vy = static_cast<long long>(fixmul(fixsin(angle), speed)) + carrierVy;
}
} // namespace

int Pilot::applyKeys(const Keys& from, const Keys& to, int buttons, PlayerMotion& motion) const {
    // The input poll reports changes in button order: left, right, Z, then X.
    if (to.left != from.left)
        buttons = to.left ? buttons | TPlayer::MOVE_LEFT : buttons & ~TPlayer::MOVE_LEFT;
    if (to.right != from.right)
        buttons = to.right ? buttons | TPlayer::MOVE_RIGHT : buttons & ~TPlayer::MOVE_RIGHT;
    if (to.fire != from.fire)
        buttons = to.fire ? buttons | TPlayer::HOLD_CHARGE : buttons & ~TPlayer::HOLD_CHARGE;
    if (to.jump != from.jump) {
        if (to.jump) {
            buttons = (buttons & ~TPlayer::HOLD_CHARGE) | TPlayer::HOLD_JUMP;
            motion.startJump(buttons);
        } else {
            buttons &= ~TPlayer::HOLD_JUMP;
        }
    }
    return buttons;
}

Pilot::Keys Pilot::keysFor(const Keys& held, int buttons, const PlayerMotion& motion,
                           const Action& action) {
    Keys keys;
    keys.left = action.dir < 0;
    keys.right = action.dir > 0;
    if (action.rise) {
        // A spent rise needs the button let go for a frame before a new press.
        const bool rising = motion.jumpTimer > 0 && motion.jumpTimer < kRiseFrames;
        keys.jump = !held.jump || rising;
    }
    if (action.hover) {
        // One frame of rise whenever the fall gets going: it all but holds height.
        keys.jump = !held.jump && motion.vy >= kHoverPress;
    }
    if (action.charge) {
        // A jump clears the charge; the fire button must then be pressed anew.
        keys.fire = !held.fire || (buttons & TPlayer::HOLD_CHARGE);
    }
    return keys;
}

bool Pilot::shotWithin(const TZakoRed& enemy, int frames) {
    if (enemy.fireCountdown > 0) return enemy.fireCountdown <= frames;
    // The next trigger starts a countdown of fireDelay; the shot leaves one frame before it ends.
    const int firstAlive = enemy.active ? enemy.age + 1 : kMaterialiseFrames + 2;
    const int half = enemy.firePeriod / 2;
    int trigger = firstAlive +
                  ((half - firstAlive % enemy.firePeriod) % enemy.firePeriod + enemy.firePeriod) %
                      enemy.firePeriod;
    return trigger - enemy.age + enemy.fireDelay - 1 <= frames;
}

void Pilot::gatherThreats(const GmMain& main, const TPlayer& player) {
    // With the task list full, a shot finds no room unless other tasks died
    // in the same frame: coming shots then count for little.
    full_ = main.taskCount >= GmMain::kMaxTasks - 2;
    shotWeight_ = full_ ? 0.3 : 1.0;
    threats_.clear();
    enemiesAtEnd_.clear();
    const long long reach = 14 * kPixel + kHorizon * 3 * kPixel;
    for (GmTask* task = main.head; task; task = task->next) {
        if (task->dead) continue;
        if (typeid(*task) == typeid(TDBul)) {
            const auto& bullet = static_cast<const TDBul&>(*task);
            Threat threat{};
            threat.weight = 1.0;
            flightStep(bullet.angle, bullet.speed, bullet.carrierVx, bullet.carrierVy, threat.vx,
                       threat.vy);
            threat.from = 1;
            threat.until = 241 - bullet.age;
            threat.x = bullet.x + threat.vx;
            threat.y = bullet.y + threat.vy;
            const int last = threat.until < kHorizon ? threat.until : kHorizon;
            if (last < 1) continue;
            // Far bullets cannot meet the player within the plan.
            const long long ex = threat.x + (last - 1) * threat.vx;
            const long long ey = threat.y + (last - 1) * threat.vy;
            if ((threat.x - player.x > reach && ex - player.x > reach) ||
                (player.x - threat.x > reach && player.x - ex > reach) ||
                (threat.y - player.y > reach && ey - player.y > reach) ||
                (player.y - threat.y > reach && player.y - ey > reach))
                continue;
            threats_.push_back(threat);
        } else if (typeid(*task) == typeid(TZakoRed)) {
            const auto& enemy = static_cast<const TZakoRed&>(*task);
            if (absolute(static_cast<long long>(enemy.y) - player.y) > 2 * reach) continue;
            // In a full list only a shot fired right beside the player is
            // worth foreseeing: one from farther off, should it find room, is
            // seen in flight with time to spare. Hundreds of enemies swarm
            // then, and foreseeing them all would cost more than the game.
            if (full_ && (absolute(static_cast<long long>(enemy.x) - player.x) > kPointBlank ||
                          absolute(static_cast<long long>(enemy.y) - player.y) > kPointBlank))
                continue;
            if (!shotWithin(enemy, kHorizon)) {
                // No shot can come within the plan: where it ends up is enough.
                if (enemy.active)
                    enemiesAtEnd_.push_back(
                        {enemy.x + static_cast<long long>(kHorizon) * enemy.vx,
                         enemy.y + static_cast<long long>(kHorizon) * enemy.vy});
                continue;
            }
            fixed x = enemy.x, y = enemy.y, vx = enemy.vx, vy = enemy.vy;
            int age = enemy.age, countdown = enemy.fireCountdown;
            bool active = enemy.active;
            for (int t = 1; t <= kHorizon; ++t) {
                ++age;
                if (!active) {
                    active = age > kMaterialiseFrames;
                    continue;
                }
                const Mover& p = baseline_[t - 1];
                const fixed px = static_cast<fixed>(p.x), py = static_cast<fixed>(p.y);
                TZakoRed::steerSpeeds(enemy.accel, age, kMeanRandom, x, y, px, py, vx, vy);
                if (age % enemy.firePeriod == enemy.firePeriod / 2 &&
                    absolute(static_cast<long long>(y) - py) < 160 * kPixel)
                    countdown = enemy.fireDelay;
                if (countdown > 0 && --countdown == 0) {
                    Threat shot{};
                    shot.x = x;
                    shot.y = y;
                    shot.from = t;
                    shot.until = t + 240;
                    shot.aimed = true;
                    shot.weight = shotWeight_;
                    shot.sideways = enemy.aimSideways != 0;
                    shot.carrierVx = vx;
                    shot.carrierVy = vy;
                    threats_.push_back(shot);
                }
                x += vx;
                y += vy;
            }
            if (active) enemiesAtEnd_.push_back({x, y});
        }
    }
}

double Pilot::weigh(const TPlayer& player, const Plan& plan,
                    std::array<Mover, kHorizon + 1>& path) {
    PlayerMotion motion{player.x, player.y, player.vx, player.vy, player.jumpTimer};
    int buttons = player.buttons;
    Keys keys = held_;
    path[0] = {player.x, player.y};
    const int safeUntil = player.hitState == 1 ? kUntouchableUntil - player.hitTimer : 0;
    double cost = 0;
    for (int t = 1; t <= kHorizon; ++t) {
        motion.step(buttons);
        path[t] = {motion.x, motion.y};
        if (t < kHorizon) {
            const Keys next = keysFor(keys, buttons, motion, plan[t - 1]);
            buttons = applyKeys(keys, next, buttons, motion);
            keys = next;
        }
    }
    for (const Threat& threat : threats_) {
        long long x = threat.x, y = threat.y, vx = threat.vx, vy = threat.vy;
        if (threat.aimed) {
            // An enemy's coming shot: its direction is settled by where the
            // player is in the frame it fires.
            const Mover& target = path[threat.from - 1];
            fixed angle;
            if (threat.sideways)
                angle = x < target.x ? 0 : itofix(128);
            else
                angle =
                    fixatan2(static_cast<fixed>(target.y - y), static_cast<fixed>(target.x - x)) &
                    0xFFFFFF;
            flightStep(angle, kEnemyShotSpeed, static_cast<fixed>(threat.carrierVx),
                       static_cast<fixed>(threat.carrierVy), vx, vy);
        }
        const int last = threat.until < kHorizon ? threat.until : kHorizon;
        for (int t = threat.from; t <= last; ++t) {
            const long long k = t - threat.from;
            const long long dx = absolute(x + k * vx - path[t].x);
            const long long dy = absolute(y + k * vy - path[t].y);
            if (dx >= kHitReach + kMargin || dy >= kHitReach + kMargin) continue;
            const double urgency = threat.weight * (kHorizon + 1 - t) / kHorizon;
            if (dx < kHitReach && dy < kHitReach && t >= safeUntil) cost += kHitCost * urgency;
            const long long nearness =
                (dx > dy ? kHitReach + kMargin - dx : kHitReach + kMargin - dy);
            cost += 50.0 * urgency * static_cast<double>(nearness) / kPixel;
        }
    }
    const Mover& end = path[kHorizon];
    for (const Mover& enemy : enemiesAtEnd_) {
        const long long d = std::max(absolute(enemy.x - end.x), absolute(enemy.y - end.y));
        if (d < 40 * kPixel) cost += 3.0 * static_cast<double>(40 * kPixel - d) / kPixel;
    }
    // Far down the field wraps to the top, and far up the positions would
    // run out of range: either way the whole swarm is dropped at once and
    // comes back while the task list has room for bullets. Stay in between.
    const double height = static_cast<double>(end.y) / kPixel;
    if (height > kLowest) cost += (height - kLowest) * 20;
    if (height < kHighest) cost += (kHighest - height) * 20;
    // Close to a wall there is only one way to dodge.
    const double wallX = static_cast<double>(end.x) / kPixel;
    if (wallX < 24) cost += (24 - wallX) * 5;
    if (wallX > 296) cost += (wallX - 296) * 5;
    return cost;
}

void Pilot::chooseAim(const GmMain& main, const TPlayer& player) {
    // The three directions of the way the player faces; pick the one that
    // points at the most enemies, the nearer ones counting more.
    const bool facingLeft = player.spriteIndex % 10 >= 5;
    const double base = facingLeft ? kPi : 0.0;
    const double spread = facingLeft ? -kPi / 4 : kPi / 4; // AIM_DOWN turns this way
    double scores[3] = {0, 0, 0};                          // aiming up, level, down
    for (GmTask* task = main.head; task; task = task->next) {
        if (task->dead || typeid(*task) != typeid(TZakoRed)) continue;
        if (!static_cast<const TZakoRed*>(task)->active) continue;
        const double dx = static_cast<double>(task->x - player.x) / kPixel;
        const double dy = static_cast<double>(task->y - player.y) / kPixel;
        const double d = std::hypot(dx, dy);
        if (d > 300 || d < 1) continue;
        const double bearing = std::atan2(dy, dx);
        for (int aim = -1; aim <= 1; ++aim) {
            const double off = std::remainder(bearing - (base + aim * spread), 2 * kPi);
            if (std::fabs(off) < 0.3) scores[aim + 1] += 1.0 / (1.0 + d / 100);
        }
    }
    double best = 0;
    int choice = 0; // -1 up, 0 level, +1 down
    for (int aim = -1; aim <= 1; ++aim) {
        if (scores[aim + 1] > best) {
            best = scores[aim + 1];
            choice = aim;
        }
    }
    const bool up = choice < 0;
    const bool down = choice > 0;
    // A shot leaves along the aim of the last update: fire only once it settled.
    wantShot_ = player.charge >= kFullCharge && best > 0 && up == aimUp_ && down == aimDown_;
    aimUp_ = up;
    aimDown_ = down;
}

void Pilot::report(const GmMain& main, const TPlayer& player) const {
    int enemies = 0, bullets = 0;
    for (GmTask* task = main.head; task; task = task->next) {
        if (typeid(*task) == typeid(TZakoRed)) ++enemies;
        if (typeid(*task) == typeid(TDBul)) ++bullets;
    }
    std::fprintf(stderr, "pilot: frame %d, %d tasks (%d enemies, %d enemy bullets), %d lives\n",
                 player.age, main.taskCount, enemies, bullets, player.lives);
}

void Pilot::steer(const GmMain& main) {
    const TPlayer* player = dynamic_cast<const TPlayer*>(main.player);
    if (!player || player->dead) {
        for (int code : {KEY_LEFT, KEY_RIGHT, KEY_UP, KEY_DOWN, KEY_Z, KEY_X}) key[code] = 0;
        held_ = Keys();
        haveBaseline_ = false;
        lastHitTimer_ = 0;
        return;
    }
    if (!haveBaseline_) {
        for (auto& p : baseline_) p = {player->x, player->y};
        haveBaseline_ = true;
    }
    if (player->hitState == 1 && player->hitTimer < lastHitTimer_ + 1)
        std::fprintf(stderr,
                     "pilot: hit in frame %d of the player, %d lives left; the plan before it "
                     "cost %.0f (%zu threats)\n",
                     player->age, player->lives, lastCost_, threats_.size());
    lastHitTimer_ = player->hitState == 1 ? player->hitTimer : 0;
    gatherThreats(main, *player);
    if (player->age % kReportEvery == 0) report(main, *player);
    chooseAim(main, *player);

    // Falling, rising, hovering, then charging: plans end in one of the first nine.
    static constexpr Action kActions[] = {
        {-1, false, false, false}, {0, false, false, false}, {1, false, false, false},
        {-1, true, false, false},  {0, true, false, false},  {1, true, false, false},
        {-1, false, true, false},  {0, false, true, false},  {1, false, true, false},
        {-1, false, false, true},  {0, false, false, true},  {1, false, false, true},
    };
    constexpr int kMoves = 9;
    static constexpr int kFirstLengths[] = {2, 5, 10, 20, kHorizon};
    // Once the enemies come every frame and have filled the task list, a kill
    // only frees room for enemy bullets: the pilot stops shooting.
    const bool holdFire =
        player->age > kEnemiesEveryFrame && main.taskCount >= GmMain::kMaxTasks - 16;
    const int framesToFull =
        player->charge >= kFullCharge
            ? 0
            : static_cast<int>((kFullCharge - player->charge + kChargePerFrame - 1) /
                               kChargePerFrame);

    double bestCost = 0;
    bool found = false;
    Plan best{};
    std::array<Mover, kHorizon + 1> path{}, bestPath{};
    const Action& previous = lastPlan_[1];
    auto consider = [&](const Plan& plan) {
        const Action& first = plan[0];
        if (first.charge && (wantShot_ || holdFire)) return; // letting go of fire is the shot
        double cost = weigh(*player, plan, path);
        // Charging when safe: held until the charge is full, it is worth a little.
        if (first.charge && framesToFull > 0) {
            int held = 0;
            while (held < kHorizon && plan[held].charge) ++held;
            if (held >= framesToFull) cost -= 30;
        }
        // Keeping to the last plan avoids needless key changes.
        if (first.dir != previous.dir || first.rise != previous.rise ||
            first.hover != previous.hover || first.charge != previous.charge)
            cost += 1;
        // The seed's own small preferences: pilots of other seeds play other games.
        noise_ = noise_ * 1103515245u + 12345u;
        cost += static_cast<double>((noise_ >> 16) % 300) / 100;
        if (!found || cost < bestCost) {
            found = true;
            bestCost = cost;
            best = plan;
            bestPath = path;
        }
    };
    auto segments = [](const Action& a, int lengthA, const Action& b, int lengthB,
                       const Action& c) {
        Plan plan;
        for (int t = 0; t < kHorizon; ++t)
            plan[t] = t < lengthA ? a : (t < lengthA + lengthB ? b : c);
        return plan;
    };
    // The last plan, one frame on: a good long plan stays on the table.
    Plan carried;
    for (int t = 0; t < kHorizon; ++t) carried[t] = lastPlan_[t + 1 < kHorizon ? t + 1 : t];
    consider(carried);
    for (const Action& first : kActions)
        for (int length : kFirstLengths)
            for (int then = 0; then < kMoves; ++then) {
                if (length == kHorizon && then > 0) break;
                consider(segments(first, length, kActions[then], 0, kActions[then]));
            }
    // Hemmed in: try plans of three parts before giving up on a clean way out.
    if (bestCost > (full_ ? kHitCost / 10 : kCrowded))
        for (const Action& first : kActions)
            for (int length : {3, 8})
                for (int middle = 0; middle < kMoves; ++middle)
                    for (int middleLength : {6, 14})
                        for (int last = 0; last < kMoves; ++last)
                            consider(segments(first, length, kActions[middle], middleLength,
                                              kActions[last]));

    // The keys of the chosen plan's first poll, as the plan itself foresaw them.
    PlayerMotion motion{player->x, player->y, player->vx, player->vy, player->jumpTimer};
    motion.step(player->buttons);
    Keys next = keysFor(held_, player->buttons, motion, best[0]);
    if (wantShot_) next.fire = false;
    key[KEY_LEFT] = next.left;
    key[KEY_RIGHT] = next.right;
    key[KEY_X] = next.jump;
    key[KEY_Z] = next.fire;
    key[KEY_UP] = aimUp_;
    key[KEY_DOWN] = aimDown_;
    held_ = next;
    lastPlan_ = best;
    lastCost_ = bestCost;
    for (int t = 0; t < kHorizon; ++t) baseline_[t] = bestPath[t + 1];
    baseline_[kHorizon] = bestPath[kHorizon];
}
