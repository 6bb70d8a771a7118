-- SPDX-License-Identifier: MIT
-- Device keys: presence shows a device's public key (lower-case hex SHA-256 of its private id)
-- and the mailbox stores only that key. The private id still arrives in every call that acts
-- for a device (p_me, p_sender) and is hashed here, so a key read from presence or from these
-- tables cannot take, register or unregister for the device.

create or replace function thrumlet.device_key(p_device text) returns text
language sql immutable set search_path = '' as $$
    select pg_catalog.encode(pg_catalog.sha256(pg_catalog.convert_to(p_device, 'UTF8')), 'hex')
$$;

update public.thumps set sender = thrumlet.device_key(sender);
update public.thump_deliveries set device = thrumlet.device_key(device);
update public.push_endpoints set device = thrumlet.device_key(device);

create or replace function public.send_thump(p_code text, p_sender text, p_from text, p_pattern text)
returns void
language plpgsql volatile security definer set search_path = '' as $$
begin
    perform thrumlet.check_text(p_code, 'p_code', 6, 64);
    perform thrumlet.check_text(p_sender, 'p_sender', 1, 64);
    perform thrumlet.check_text(p_from, 'p_from', 0, 64);
    perform thrumlet.check_text(p_pattern, 'p_pattern', 1, 64);
    perform thrumlet.lock_code(p_code);
    insert into public.thumps (code, sender, from_name, pattern)
    values (p_code, thrumlet.device_key(p_sender), p_from, p_pattern);
    delete from public.thumps t
    where t.code = p_code
      and (t.created_at <= now() - thrumlet.retention()
           or t.id <= (select k.id from public.thumps k where k.code = p_code
                       order by k.id desc offset thrumlet.max_thumps_per_code() limit 1));
end
$$;

create or replace function public.take_thumps(p_code text, p_me text)
returns table (id bigint, pattern text, from_name text)
language plpgsql volatile security definer set search_path = '' as $$
#variable_conflict use_column
declare
    v_me text;
begin
    perform thrumlet.check_text(p_code, 'p_code', 6, 64);
    perform thrumlet.check_text(p_me, 'p_me', 1, 64);
    v_me := thrumlet.device_key(p_me);
    perform thrumlet.lock_code(p_code);
    return query
    with pending as (
        select t.id as thump_id
        from public.thumps t
        where t.code = p_code
          and t.sender <> v_me
          and t.created_at > now() - thrumlet.retention()
          and not exists (select 1 from public.thump_deliveries d
                          where d.thump_id = t.id and d.device = v_me)
    ), marked as (
        insert into public.thump_deliveries (thump_id, device)
        select pending.thump_id, v_me from pending
        on conflict do nothing
        returning thump_deliveries.thump_id
    )
    select t.id, t.pattern, t.from_name
    from public.thumps t join marked m on m.thump_id = t.id
    order by t.id;
end
$$;

create or replace function public.has_push(p_code text, p_me text)
returns boolean
language plpgsql stable security definer set search_path = '' as $$
begin
    perform thrumlet.check_text(p_code, 'p_code', 6, 64);
    perform thrumlet.check_text(p_me, 'p_me', 1, 64);
    return exists (select 1 from public.push_endpoints e
                   where e.code = p_code and e.device <> thrumlet.device_key(p_me));
end
$$;

create or replace function public.unregister_push(p_code text, p_me text)
returns void
language plpgsql volatile security definer set search_path = '' as $$
begin
    perform thrumlet.check_text(p_code, 'p_code', 6, 64);
    perform thrumlet.check_text(p_me, 'p_me', 1, 64);
    delete from public.push_endpoints e
    where e.code = p_code and e.device = thrumlet.device_key(p_me);
end
$$;

-- register_push and thrumlet.push_endpoints hash the id from the next migration on, which
-- also caps the endpoints per code; migrations are applied together, in name order.

revoke all on all functions in schema thrumlet from public;
do $$
declare
    api_role text;
begin
    foreach api_role in array array['anon', 'authenticated'] loop
        if exists (select 1 from pg_catalog.pg_roles where rolname = api_role) then
            execute format('revoke all on all functions in schema thrumlet from %I', api_role);
        end if;
    end loop;
end
$$;
