# Sourced by the checks: the standup stands two hours after the current hour and is moved two hours later,
# so both are ahead of the clock whenever the check runs (a move into the past is refused) and both fall in
# the stand-in brain's agenda of the next 24 hours.
hour_now=$(($(date -u +%s) / 3600 * 3600))
standup_at=$((hour_now + 2 * 3600))
moved_at=$((standup_at + 2 * 3600))
stamp() { date -u -d "@$1" +%Y%m%dT%H%M%SZ; }
# The agenda's and the proposal's time, as the assistant writes it in the C locale ("1:00 PM").
clock_label() { LC_ALL=C date -u -d "@$1" +%-I:%M.%p; }
standup_ics() { sed -e "s/STANDUP_START/$(stamp "$standup_at")/" -e "s/STANDUP_END/$(stamp $((standup_at + 900)))/" "$1"; }
