-- SPDX-License-Identifier: MIT
-- Acknowledged reading of the mailbox. take_thumps marks thumps as handed over before the
-- answer reaches the device, so an answer lost on the way loses them. peek_thumps hands over
-- without marking; the device then names what it received with ack_thumps, and whatever it
-- did not acknowledge is handed over again (the device recognises a repeat by its id).
-- take_thumps stays for older clients.

-- At most 500 rows, oldest first; a full answer means more are waiting.
create or replace function public.peek_thumps(p_code text, p_me text)
returns table (id bigint, pattern text, from_name text)
language plpgsql stable security definer set search_path = '' as $$
#variable_conflict use_column
declare
    v_me text;
begin
    perform thrumlet.check_text(p_code, 'p_code', 6, 64);
    perform thrumlet.check_text(p_me, 'p_me', 1, 64);
    v_me := thrumlet.device_key(p_me);
    return query
    select t.id, t.pattern, t.from_name
    from public.thumps t
    where t.code = p_code
      and t.sender <> v_me
      and t.created_at > now() - thrumlet.retention()
      and not exists (select 1 from public.thump_deliveries d
                      where d.thump_id = t.id and d.device = v_me)
    order by t.id
    limit 500;
end
$$;

-- Ids of other codes, my own thumps and ids already acknowledged are passed over, so a
-- repeated acknowledgement changes nothing.
create or replace function public.ack_thumps(p_code text, p_me text, p_ids bigint[])
returns void
language plpgsql volatile security definer set search_path = '' as $$
begin
    perform thrumlet.check_text(p_code, 'p_code', 6, 64);
    perform thrumlet.check_text(p_me, 'p_me', 1, 64);
    if p_ids is null or cardinality(p_ids) > 500 then
        raise exception using errcode = '22023', message = 'p_ids must hold 0 to 500 ids';
    end if;
    -- Taken like send_thump does, so its trimming cannot delete a row acknowledged here.
    perform thrumlet.lock_code(p_code);
    insert into public.thump_deliveries (thump_id, device)
    select t.id, thrumlet.device_key(p_me)
    from public.thumps t
    where t.id = any (p_ids) and t.code = p_code and t.sender <> thrumlet.device_key(p_me)
    on conflict do nothing;
end
$$;

revoke all on function public.peek_thumps(text, text) from public;
revoke all on function public.ack_thumps(text, text, bigint[]) from public;

do $$
declare
    api_role text;
begin
    foreach api_role in array array['anon', 'authenticated'] loop
        if exists (select 1 from pg_catalog.pg_roles where rolname = api_role) then
            execute format('grant execute on function public.peek_thumps(text, text),'
                           ' public.ack_thumps(text, text, bigint[]) to %I', api_role);
        end if;
    end loop;
end
$$;
