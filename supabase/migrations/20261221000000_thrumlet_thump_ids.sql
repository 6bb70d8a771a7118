-- SPDX-License-Identifier: MIT
-- Idempotent sending. A client may name each thump with an id of its own (p_id), kept across
-- its retries: a thump whose answer was lost, or that was answered 503 after all, and is then
-- sent again, is stored once and felt once. Without p_id a send is stored as before, so old
-- clients and the four-parameter call keep working.

alter table public.thumps add column if not exists client_id text;
create unique index if not exists thumps_by_client_id
    on public.thumps (code, sender, client_id) where client_id is not null;

-- True when the thump is new, false when the code already holds the sender's thump of that id.
create or replace function thrumlet.send_thump_once(p_code text, p_sender text, p_from text,
                                                    p_pattern text, p_id text)
returns boolean
language plpgsql volatile set search_path = '' as $$
declare
    v_sender text;
    v_id bigint;
begin
    perform thrumlet.check_text(p_code, 'p_code', 6, 64);
    perform thrumlet.check_text(p_sender, 'p_sender', 1, 64);
    perform thrumlet.check_text(p_from, 'p_from', 0, 64);
    perform thrumlet.check_text(p_pattern, 'p_pattern', 1, 64);
    if p_id is not null then
        perform thrumlet.check_text(p_id, 'p_id', 1, 64);
    end if;
    v_sender := thrumlet.device_key(p_sender);
    perform thrumlet.lock_code(p_code);
    insert into public.thumps (code, sender, from_name, pattern, client_id)
    values (p_code, v_sender, p_from, p_pattern, p_id)
    on conflict (code, sender, client_id) where client_id is not null do nothing
    returning id into v_id;
    if v_id is null then
        return false;
    end if;
    delete from public.thumps t
    where t.code = p_code
      and (t.created_at <= now() - thrumlet.retention()
           or t.id <= (select k.id from public.thumps k where k.code = p_code
                       order by k.id desc offset thrumlet.max_thumps_per_code() limit 1));
    return true;
end
$$;

create or replace function public.send_thump(p_code text, p_sender text, p_from text,
                                             p_pattern text, p_id text)
returns void
language plpgsql volatile security definer set search_path = '' as $$
begin
    perform thrumlet.send_thump_once(p_code, p_sender, p_from, p_pattern, p_id);
end
$$;

revoke all on function thrumlet.send_thump_once(text, text, text, text, text) from public;
revoke all on function public.send_thump(text, text, text, text, text) from public;

do $$
declare
    api_role text;
begin
    foreach api_role in array array['anon', 'authenticated'] loop
        if exists (select 1 from pg_catalog.pg_roles where rolname = api_role) then
            execute format('revoke all on function thrumlet.send_thump_once(text, text, text,'
                           ' text, text) from %I', api_role);
            execute format('grant execute on function public.send_thump(text, text, text, text,'
                           ' text) to %I', api_role);
        end if;
    end loop;
end
$$;
