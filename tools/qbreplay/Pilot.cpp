#include "Pilot.h"

#include "actors/TDBul.h"
#include "actors/TPlayer.h"
#include "actors/TZakoRed.h"
#include "core/GmMain.h"

#include <allegro.h>

#include <cmath>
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
constexpr int kUntouchableUntil =
    181; // the hit state's timer value that makes the player solid again
constexpr int kMaterialiseFrames = 30;
// The enemy's push has a random part of 0..255 raw units; the middle one foresees best.
constexpr int kMeanRandom = 128;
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
    if (action.charge) {
        // A jump clears the charge; the fire button must then be pressed anew.
        keys.fire = !held.fire || (buttons & TPlayer::HOLD_CHARGE);
    }
    return keys;
}

void Pilot::gatherThreats(const GmMain& main, const TPlayer& player) {
    threats_.clear();
    enemiesAtEnd_.clear();
    const long long reach = 14 * kPixel + kHorizon * 3 * kPixel;
    for (GmTask* task = main.head; task; task = task->next) {
        if (task->dead) continue;
        if (typeid(*task) == typeid(TDBul)) {
            const auto& bullet = static_cast<const TDBul&>(*task);
            Threat threat{};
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
    std::vector<Threat>& threats = threats_;
    for (int t = 1; t <= kHorizon; ++t) {
        motion.step(buttons);
        path[t] = {motion.x, motion.y};
        if (t < kHorizon) {
            const Keys next = keysFor(keys, buttons, motion, plan[t - 1]);
            buttons = applyKeys(keys, next, buttons, motion);
            keys = next;
        }
    }
    for (Threat& threat : threats) {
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
            const double urgency = static_cast<double>(kHorizon + 1 - t) / kHorizon;
            if (dx < kHitReach && dy < kHitReach && t >= safeUntil) cost += 1e6 * urgency;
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
    double best = 0;
    int choice = 0; // -1 up, 0 level, +1 down
    for (int aim = -1; aim <= 1; ++aim) {
        const double heading = base + aim * spread;
        double score = 0;
        for (GmTask* task = main.head; task; task = task->next) {
            if (task->dead || typeid(*task) != typeid(TZakoRed)) continue;
            if (!static_cast<const TZakoRed*>(task)->active) continue;
            const double dx = static_cast<double>(task->x - player.x) / kPixel;
            const double dy = static_cast<double>(task->y - player.y) / kPixel;
            const double d = std::hypot(dx, dy);
            if (d > 300 || d < 1) continue;
            double off = std::remainder(std::atan2(dy, dx) - heading, 2 * kPi);
            if (std::fabs(off) < 0.3) score += 1.0 / (1.0 + d / 100);
        }
        if (score > best) {
            best = score;
            choice = aim;
        }
    }
    const bool up = choice<0, down = choice> 0;
    // A shot leaves along the aim of the last update: fire only once it settled.
    wantShot_ = player.charge >= kFullCharge && best > 0 && up == aimUp_ && down == aimDown_;
    aimUp_ = up;
    aimDown_ = down;
}

void Pilot::steer(const GmMain& main) {
    const TPlayer* player = dynamic_cast<const TPlayer*>(main.player);
    if (!player || player->dead) {
        for (int code : {KEY_LEFT, KEY_RIGHT, KEY_UP, KEY_DOWN, KEY_Z, KEY_X}) key[code] = 0;
        held_ = Keys();
        haveBaseline_ = false;
        return;
    }
    if (!haveBaseline_) {
        for (auto& p : baseline_) p = {player->x, player->y};
        haveBaseline_ = true;
    }
    gatherThreats(main, *player);
    chooseAim(main, *player);

    static constexpr Action kActions[] = {
        {-1, false, false}, {0, false, false}, {1, false, false},
        {-1, true, false},  {0, true, false},  {1, true, false},
        {-1, false, true},  {0, false, true},  {1, false, true},
    };
    static constexpr int kFirstLengths[] = {3, 8, 16, kHorizon};
    const int framesToFull =
        player->charge >= kFullCharge
            ? 0
            : static_cast<int>((kFullCharge - player->charge + kChargePerFrame - 1) /
                               kChargePerFrame);

    double bestCost = 0;
    bool found = false;
    Plan best{};
    std::array<Mover, kHorizon + 1> path{}, bestPath{};
    for (const Action& first : kActions) {
        if (first.charge && wantShot_) continue; // letting go of fire is the shot
        for (int length : kFirstLengths) {
            for (int then = 0; then < 6; ++then) {
                if (length == kHorizon && then > 0) break;
                Plan plan;
                for (int t = 0; t < kHorizon; ++t) plan[t] = t < length ? first : kActions[then];
                double cost = weigh(*player, plan, path);
                // Charging when safe: held until the charge is full, it is worth a little.
                if (first.charge && length >= framesToFull && framesToFull > 0) cost -= 30;
                // Keeping to the last plan avoids needless key changes.
                const Action& previous = lastPlan_[1];
                if (first.dir != previous.dir || first.rise != previous.rise ||
                    first.charge != previous.charge)
                    cost += 1;
                if (!found || cost < bestCost) {
                    found = true;
                    bestCost = cost;
                    best = plan;
                    bestPath = path;
                }
            }
        }
    }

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
    for (int t = 0; t < kHorizon; ++t) baseline_[t] = bestPath[t + 1];
    baseline_[kHorizon] = bestPath[kHorizon];
}
